#pragma once
// How the rows of a listing arrive: the working copies a load measures into and
// publishes from, and the order of the list. Included by the model's own sources alone.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Disk/DiskIndex.h"
#include "Core/Text.h"
#include "Models/Analyze/AnalyzeModel.h"
#include "Models/Kit/ReleaseElsewhere.h"

namespace AnalyzeListing {

// What a measurement tells of an entry: no size at all where nothing was walked.
inline void fill(AnalyzeModel::Entry& entry, const DiskIndex::Info& info) {
    entry.sizeless = info.sizeless;
    entry.unreadable = info.unreadable;
    const bool known = !info.sizeless && !info.unreadable;
    entry.size = known ? std::optional(info.size) : std::nullopt;
    entry.files = known ? std::optional(info.files) : std::nullopt;
}

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
template <class Value>
using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

// The names of a folder's rows in the order a person reads them, as sort keys kept in
// one block: a row's place among them is a number, and a name that comes later is
// placed among them by its key.
class NameKeys {
public:
    struct Place {
        uint32_t rank = 0;  // the name's place among the names; gaps where rows went
        uint32_t at = 0, length = 0;  // its key in the block
    };
    // Places for the names, in their order.
    std::vector<Place> place(const std::vector<std::string_view>& names) {
        std::vector<Place> places;
        places.reserve(names.size());
        for (const auto name : names) places.push_back(add(Text::standardSortKey(name)));
        std::vector<uint32_t> order(names.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return before(places[a], names[a], places[b], names[b]); });
        for (uint32_t r = 0; r < order.size(); ++r) places[order[r]].rank = r;
        return places;
    }
    // Ranks afresh for all, the places from `from` on those of names that came later:
    // they are sorted among themselves and merged into the order of the others.
    void merge(const std::vector<Place*>& places, const std::vector<std::string_view>& names, size_t from) {
        const auto earlier = [&](uint32_t a, uint32_t b) { return before(*places[a], names[a], *places[b], names[b]); };
        std::vector<uint32_t> old(from), fresh(places.size() - from), order;
        std::iota(old.begin(), old.end(), 0u);
        std::iota(fresh.begin(), fresh.end(), uint32_t(from));
        std::sort(old.begin(), old.end(), [&](uint32_t a, uint32_t b) { return places[a]->rank < places[b]->rank; });
        std::stable_sort(fresh.begin(), fresh.end(), earlier);
        order.reserve(places.size());
        std::merge(old.begin(), old.end(), fresh.begin(), fresh.end(), std::back_inserter(order), earlier);
        for (uint32_t r = 0; r < order.size(); ++r) places[order[r]]->rank = r;
    }
    Place add(const std::string& key) {
        Place p{0, uint32_t(bytes_.size()), uint32_t(key.size())};
        bytes_ += key;
        return p;
    }
    // Keeps the keys of these places alone, which move to a block of their own.
    template <class Places>
    NameKeys kept(Places& places) const {
        NameKeys out;
        for (Place* p : places) {
            const std::string_view k = key(*p);
            p->at = uint32_t(out.bytes_.size());
            out.bytes_.append(k);
        }
        return out;
    }

private:
    std::string_view key(const Place& p) const { return std::string_view(bytes_).substr(p.at, p.length); }
    bool before(const Place& a, std::string_view aName, const Place& b, std::string_view bName) const {
        if (const int c = key(a).compare(key(b)); c != 0) return c < 0;
        return aName < bName;
    }
    std::string bytes_;
};

// The order of the list over rows with their ranks: larger first, unmeasured as if just
// under 100 MiB, sizeless last, ties by name.
struct SortKey {
    int64_t size = 0;
    uint32_t rank = 0;
    bool last = false;  // no size to show
    bool measured = false;
};
inline bool before(const SortKey& a, const SortKey& b) {
    if (a.last != b.last) return b.last;
    if (!a.last) {
        if (a.measured && b.measured && a.size != b.size) return a.size > b.size;
        if (a.measured && !b.measured) return a.size >= AnalyzeModel::unmeasuredRank;
        if (!a.measured && b.measured) return b.size < AnalyzeModel::unmeasuredRank;
    }
    return a.rank < b.rank;
}
inline SortKey sortKey(const AnalyzeModel::Entry& e, uint32_t rank) {
    return {e.size.value_or(0), rank, e.sizeless || e.unreadable, e.size.has_value()};
}
inline std::vector<uint32_t> orderOf(const std::vector<SortKey>& keys) {
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return before(keys[a], keys[b]); });
    return order;
}
}  // namespace AnalyzeListing

// What the size service measured for a load, put by its threads and taken by the
// window's thread, which one queued call at most is on its way to.
struct AnalyzeModel::Inbox {
    // True when this made it hold something: the caller sends for it.
    bool put(Measured result) {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
        return results_.size() == 1;
    }
    // The same for results taken but not used yet, which go ahead of the rest.
    bool putBack(std::vector<Measured> results) {
        std::lock_guard lock(mutex_);
        results_.insert(results_.begin(), std::make_move_iterator(results.begin()),
                        std::make_move_iterator(results.end()));
        return results_.size() == results.size();
    }
    std::vector<Measured> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(results_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Measured> results_;
};

// One load's measuring: the working copies that results go into, published in batches.
// Every row is a child of the folder listed, so its rows are known by their names.
struct AnalyzeModel::Measuring {
    int token = 0;
    std::shared_ptr<const std::string> within;  // the folder's path and "/"
    struct Row {
        Entry entry;
        AnalyzeListing::NameKeys::Place place;
    };
    std::vector<Row> rows;  // in listing order
    AnalyzeListing::NameKeys keys;
    SubSlices subSlices;
    double lastPublished = -std::numeric_limits<double>::infinity();
    size_t waiting = 0;  // results still to come
    // The latest request for each name: one made before a change may answer after it.
    AnalyzeListing::ByName<int> asked;
    // Results not yet in their rows: they go in with the next publication, all in one
    // pass over the rows.
    struct Arrived {
        DiskIndex::Info info;
        std::vector<SubSlice> subSlices;
    };
    AnalyzeListing::ByName<Arrived> arrived;
    // By row: the files of several names it counts that other rows may count too.
    struct Sharing {
        bool own = false;  // a file of the folder itself
        std::shared_ptr<const DiskIndex::SharedFiles> files;
    };
    AnalyzeListing::ByName<Sharing> shared;
    // By row: the bytes and files it counts that a row before it holds already. A row
    // changes whether it holds such files only along with its sharing, so this is made
    // again only when the sharing changed.
    AnalyzeListing::ByName<std::pair<int64_t, int64_t>> deducted;
    bool sharingChanged = false;
    std::vector<uint32_t> order;  // of the rows as last published
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();

    size_t size() const { return rows.size(); }  // what releasing it frees
    std::string pathOf(std::string_view name) const { return *within + std::string(name); }

    void share(std::string_view name, bool own, std::shared_ptr<const DiskIndex::SharedFiles> files) {
        if (files) {
            shared[std::string(name)] = {own, std::move(files)};
            sharingChanged = true;
        } else if (const auto it = shared.find(name); it != shared.end()) {
            shared.erase(it);
            sharingChanged = true;
        }
    }
    // Puts the results arrived into their rows.
    void settle() {
        if (arrived.empty()) return;
        for (auto& row : rows) {
            const auto it = arrived.find(row.entry.name());
            if (it == arrived.end()) continue;
            AnalyzeListing::fill(row.entry, it->second.info);
            share(row.entry.name(), false, it->second.info.shared);
            // A folder with no subfolder known has none kept: most folders of a large one.
            if (!row.entry.isFolder) continue;
            if (!it->second.subSlices.empty()) subSlices[pathOf(row.entry.name())] = std::move(it->second.subSlices);
            else if (!subSlices.empty()) subSlices.erase(pathOf(row.entry.name()));
        }
        arrived.clear();
    }
    // Places the names of the rows from `from` on, which came later, among the others.
    void placeFrom(size_t from, const std::vector<std::string>& newKeys) {
        reordered();
        for (size_t i = from; i < rows.size(); ++i) rows[i].place = keys.add(newKeys[i - from]);
        std::vector<AnalyzeListing::NameKeys::Place*> places;
        std::vector<std::string_view> names;
        places.reserve(rows.size());
        names.reserve(rows.size());
        for (auto& row : rows) {
            places.push_back(&row.place);
            names.push_back(row.entry.name());
        }
        keys.merge(places, names, from);
    }
    // The rows to show: each file of several names in the first row that holds it, as a
    // walk of the folder counts it (its own files before its folders, each by name), in
    // the order of the list. None when they are those of `shown` already.
    std::optional<std::vector<Entry>> published(const std::vector<Entry>& shown) {
        if (sharingChanged) credit();
        std::vector<AnalyzeListing::SortKey> sortKeys;
        sortKeys.reserve(rows.size());
        for (const auto& row : rows) {
            AnalyzeListing::SortKey k = AnalyzeListing::sortKey(row.entry, row.place.rank);
            if (!deducted.empty())
                if (const auto it = deducted.find(row.entry.name()); it != deducted.end()) k.size -= it->second.first;
            sortKeys.push_back(k);
        }
        // The order of the last publication, while it holds.
        const auto inOrder = [&](uint32_t a, uint32_t b) { return AnalyzeListing::before(sortKeys[a], sortKeys[b]); };
        if (order.size() != rows.size() || !std::is_sorted(order.begin(), order.end(), inOrder))
            order = AnalyzeListing::orderOf(sortKeys);
        const auto credited = [&](uint32_t i) {
            Entry e = rows[i].entry;
            if (const auto it = deducted.find(e.name()); it != deducted.end()) {
                *e.size -= it->second.first;
                *e.files -= it->second.second;
            }
            return e;
        };
        if (shown.size() == rows.size()) {
            size_t i = 0;
            while (i < order.size() && (deducted.empty() ? rows[order[i]].entry : credited(order[i])) == shown[i]) ++i;
            if (i == order.size()) return std::nullopt;
        }
        std::vector<Entry> out;
        out.reserve(rows.size());
        for (const uint32_t i : order) out.push_back(deducted.empty() ? rows[i].entry : credited(i));
        return out;
    }
    // The rows were added to or taken from: the order is made afresh.
    void reordered() { order.clear(); }
    // After most rows went, what they held goes too.
    void compact() {
        if (rows.capacity() < 4096 || rows.size() * 2 > rows.capacity()) return;
        std::vector<Row> left(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        releaseElsewhere(std::exchange(rows, std::move(left)));
        std::vector<AnalyzeListing::NameKeys::Place*> places;
        places.reserve(rows.size());
        for (auto& row : rows) places.push_back(&row.place);
        keys = keys.kept(places);
        order = {};
    }

private:
    void credit() {
        sharingChanged = false;
        deducted.clear();
        std::vector<std::pair<const Sharing*, const Entry*>> holders;
        if (!shared.empty())
            for (const auto& row : rows)
                if (const auto it = shared.find(row.entry.name());
                    it != shared.end() && row.entry.size && row.entry.files)
                    holders.emplace_back(&it->second, &row.entry);
        if (holders.size() < 2) return;
        std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) {
            if (a.first->own != b.first->own) return a.first->own;
            return a.second->name() < b.second->name();
        });
        std::set<std::pair<uint64_t, uint64_t>> counted;
        for (const auto& [sharing, e] : holders)
            for (const auto& f : *sharing->files)
                if (!counted.emplace(f.device, f.inode).second) {
                    auto& [bytes, files] = deducted[e->name()];
                    bytes += f.bytes;
                    files += 1;
                }
    }
};
