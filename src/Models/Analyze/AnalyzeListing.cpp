#include "Models/Analyze/AnalyzeListing.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <unordered_set>

#include "Core/Clean/SafetyGuard.h"
#include "Models/Kit/Completion.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystems.h"
#include "Platform/Memory.h"
#include "Platform/MonotonicClock.h"

namespace fs = std::filesystem;
using AnalyzeListing::ByName;
using AnalyzeListing::NameKeys;
using AnalyzeListing::SortKey;
using AnalyzeListing::fill;
using AnalyzeListing::orderOf;
using AnalyzeListing::sortKey;

namespace {
// Fewer rows than this touched by a change are looked at again at once; more, off the
// window's thread.
constexpr size_t kLookedAtOnce = 2048;
// The longest the window's thread takes in one go for the sizes that came.
constexpr auto kMeasuredStretch = std::chrono::milliseconds(8);

// The name of the child of folder `f` on the way down to `i`, when `i` lies below it: a
// view into `i`.
std::optional<std::string_view> childOnTheWay(std::string_view f, std::string_view i) {
    const size_t start = f == "/" ? 1 : f.size() + 1;
    if (i.size() <= start || i.compare(0, f.size(), f) != 0 || i[start - 1] != '/') return std::nullopt;
    return i.substr(start, i.find('/', start) - start);
}

// A file of several names, which rows measured apart may each count.
std::optional<TreeWalk::SharedFile> sharedFile(const struct ::stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return std::nullopt;
    return TreeWalk::SharedFile{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_blocks) * 512};
}

// A child as the listing makes it from its status: a folder to measure, or a file with
// its size; nothing for a link.
std::optional<AnalyzeModel::Entry> listedEntry(const std::shared_ptr<const std::string>& within, std::string name,
                                               const struct ::stat& st, std::optional<TreeWalk::SharedFile>& shared) {
    if (S_ISLNK(st.st_mode)) return std::nullopt;
    shared = sharedFile(st);
    if (S_ISDIR(st.st_mode)) {
        const bool navigable = !Platform::FileOps::isPackage(name);
        return AnalyzeModel::Entry{ChildPath(within, std::move(name)), {}, {}, navigable};
    }
    return AnalyzeModel::Entry{ChildPath(within, std::move(name)), static_cast<int64_t>(st.st_blocks) * 512, 1, false};
}

// Large files in the order the search gives them.
std::vector<AnalyzeModel::Entry> largestFirst(std::vector<AnalyzeModel::Entry> files) {
    std::vector<std::pair<std::string, size_t>> paths;
    paths.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) paths.emplace_back(files[i].id(), i);
    std::sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
        return DiskIndex::largerFile(a.first, files[a.second].size.value_or(0), b.first,
                                     files[b.second].size.value_or(0));
    });
    std::vector<AnalyzeModel::Entry> out;
    out.reserve(files.size());
    for (const auto& [path, i] : paths) out.push_back(std::move(files[i]));
    return out;
}

}  // namespace

// A listing made ready off the window's thread: the first publication and what follows it.
struct AnalyzeModel::Prepared {
    bool readable = true;
    Counting counting;
    std::shared_ptr<Measuring> load;
    std::vector<Entry> shown;  // in the order of the list
    std::vector<std::string> unmeasured;  // names, in listing order
    Verdicts verdicts;
    size_t size() const { return shown.size(); }
};

// What a change touched of the folder shown, looked at again: the children on the way
// to the paths it named, which rows they are, and what each is now.
struct AnalyzeModel::Looked {
    Paths paths;
    std::string shown;                          // the folder shown
    std::shared_ptr<const std::string> within;  // its path and "/"
    std::vector<std::string> rowNames;          // the rows, when looked at elsewhere
    std::vector<std::string> names;             // the children touched, as first named
    std::vector<char> met;                      // aligned: a row has the name
    std::vector<int32_t> nameOfRow;             // aligned with the rows: its name's place, or -1
    ByName<int32_t> touched;                    // each name's place
    struct Now {
        std::optional<Entry> entry;  // none: gone
        std::optional<TreeWalk::SharedFile> file;
        std::string key;  // for a row that comes: its name's sort key
    };
    std::vector<Now> now;  // aligned with the names
    size_t size() const { return rowNames.size() + names.size(); }
    // The place of the name of a path in the folder, if it was touched.
    std::optional<size_t> placeOf(std::string_view folder, std::string_view name) const {
        if (folder != *within) return std::nullopt;
        const auto it = touched.find(name);
        return it == touched.end() ? std::nullopt : std::optional<size_t>(size_t(it->second));
    }

    // `rowName(i)` names each of the `rows` rows.
    template <class RowName>
    void look(size_t rows, RowName rowName) {
        for (const auto& p : *paths)
            if (const auto child = childOnTheWay(shown, p))
                if (touched.try_emplace(std::string(*child), int32_t(names.size())).second) names.emplace_back(*child);
        met.assign(names.size(), 0);
        nameOfRow.assign(rows, -1);
        if (names.empty()) return;
        for (size_t r = 0; r < rows; ++r)
            if (const auto it = touched.find(rowName(r)); it != touched.end()) {
                nameOfRow[r] = it->second;
                met[size_t(it->second)] = 1;
            }
        // From one listing of the folder for many names, else one status each.
        now.assign(names.size(), {});
        std::optional<ByName<struct ::stat>> listed;
        if (names.size() >= kLookedAtOnce)
            if (auto children = Platform::FileOps::listIfReadable(*within)) {
                listed.emplace();
                listed->reserve(children->size());
                for (auto& child : *children) listed->emplace(std::move(child.name), child.status);
            }
        for (size_t i = 0; i < names.size(); ++i) {
            struct ::stat st {};
            if (listed) {
                const auto it = listed->find(names[i]);
                if (it == listed->end()) continue;
                st = it->second;
            } else if (::lstat((*within + names[i]).c_str(), &st) != 0) {
                continue;
            }
            now[i].entry = listedEntry(within, names[i], st, now[i].file);
            if (now[i].entry && !met[i]) now[i].key = Text::standardSortKey(names[i]);
        }
    }
};

std::vector<AnalyzeModel::Entry> AnalyzeModel::sorted(std::vector<Entry> entries) {
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.name());
    NameKeys keys;
    const auto places = keys.place(names);
    std::vector<SortKey> sortKeys;
    sortKeys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) sortKeys.push_back(sortKey(entries[i], places[i].rank));
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (const uint32_t i : orderOf(sortKeys)) out.push_back(std::move(entries[i]));
    return out;
}

// ---- loading -----------------------------------------------------------------

std::shared_ptr<AnalyzeModel::Prepared> AnalyzeModel::prepare(const fs::path& folder, int token,
                                                              const SizeService& sizes, const SafetyGuard& gate) {
    auto prepared = std::make_shared<Prepared>();
    auto load = std::make_shared<Measuring>();
    prepared->load = load;
    load->token = token;
    load->within = ChildPath::within(folder);
    {
        struct ::stat own {};
        const bool known = ::stat(folder.c_str(), &own) == 0;
        auto children = Platform::FileOps::listIfReadable(folder);
        prepared->readable = children.has_value();
        if (!children) return prepared;
        // How a walk of the folder counts it, so the folder reads the same opened as it
        // did as a row.
        Counting& counting = prepared->counting;
        if (known) counting.bytes = static_cast<int64_t>(own.st_blocks) * 512;
        std::vector<std::string> folders;
        std::vector<size_t> folderRows;
        load->rows.reserve(children->size());
        for (auto& child : *children) {
            const mode_t type = child.status.st_mode;
            const int64_t blocks = static_cast<int64_t>(child.status.st_blocks) * 512;
            if (S_ISLNK(type)) {
                counting.bytes += blocks;
                ++counting.files;
                continue;
            }
            std::optional<TreeWalk::SharedFile> shared;
            Entry entry = *listedEntry(load->within, std::move(child.name), child.status, shared);
            // Where another volume is mounted, a kernel or network one is known at once,
            // so it never waits for a walk that would not measure it anyway.
            if (S_ISDIR(type) && known && child.status.st_dev != own.st_dev) {
                counting.mountPoints.emplace(entry.name(), blocks);
                const int fd = ::open(entry.id().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    entry.sizeless = Platform::FileSystems::isPseudoOrRemote(fd);
                    ::close(fd);
                }
            }
            if (entry.size) {
                if (shared) load->share(entry.name(), true, std::make_shared<DiskIndex::SharedFiles>(1, *shared));
            } else {
                folders.push_back(entry.id());
                folderRows.push_back(load->rows.size());
            }
            load->rows.push_back({std::move(entry), {}});
        }
        children.reset();
        // What the size service knows already shows at once.
        const auto cachedInfos = sizes.cached(folders);
        for (size_t k = 0; k < folders.size(); ++k) {
            Entry& entry = load->rows[folderRows[k]].entry;
            const auto& info = cachedInfos[k];
            if (!info) continue;
            if (!entry.sizeless) {
                fill(entry, *info);
                load->share(entry.name(), false, info->shared);
            }
            if (!entry.isFolder) continue;
            if (auto slices = subSlicesOf(sizes, folders[k]); !slices.empty())
                load->subSlices[folders[k]] = std::move(slices);
        }
    }
    std::vector<std::string_view> names;
    names.reserve(load->rows.size());
    for (const auto& row : load->rows) names.push_back(row.entry.name());
    const auto places = load->keys.place(names);
    for (size_t i = 0; i < places.size(); ++i) load->rows[i].place = places[i];
    prepared->shown = load->published({}).value_or(std::vector<Entry>{});
    for (const auto& row : load->rows)
        if (row.entry.measuring()) prepared->unmeasured.push_back(row.entry.name());
    if (!load->rows.empty()) prepared->verdicts.reserve(load->rows.front().entry.url, load->rows.size());
    for (const auto& row : load->rows)
        prepared->verdicts.insert(row.entry.url, gate.check(row.entry.url.path()).isAllowed());
    // What was made along the way goes back to the system now, not with the next trim.
    Platform::Memory::giveBack();
    return prepared;
}

std::vector<AnalyzeModel::SubSlice> AnalyzeModel::subSlicesOf(const SizeService& sizes, const std::string& path) {
    std::vector<SubSlice> slices;
    const auto children = sizes.children(path);
    if (children.empty()) return slices;
    const auto within = ChildPath::within(path);
    for (const auto& [child, info] : children) {
        if (slices.size() == subSliceLimit) break;
        const std::string_view name = std::string_view(child).substr(std::min(child.size(), within->size()));
        slices.push_back({ChildPath(within, std::string(name)), info.size, info.files});
    }
    return slices;
}

std::vector<AnalyzeModel::SubSlice> AnalyzeModel::subSlicesOf(const std::string& path) const {
    return subSlicesOf(sizes_, path);
}

QCoro::Task<> AnalyzeModel::loadFolders(int token, fs::path folder) {
    QPointer<AnalyzeModel> self(this);
    const SizeService& sizes = sizes_;
    const SafetyGuard judge = gate();
    const int epoch = gateEpoch_;
    QFuture<std::shared_ptr<Prepared>> preparing =
        QtConcurrent::run([folder, token, &sizes, judge] { return prepare(folder, token, sizes, judge); });
    std::erase_if(working_, [](const QFuture<void>& f) { return f.isFinished(); });
    working_.emplace_back(preparing);
    const std::shared_ptr<Prepared> prepared = co_await preparing;
    QCoro::Task<> turn = nextTurn();  // a load never ends inside load()
    co_await turn;
    if (!self || generation_ != token) {
        releaseElsewhere(std::move(*prepared));
        co_return;
    }
    Prepared& ready = *prepared;
    const std::shared_ptr<Measuring> load = ready.load;
    setReadable(ready.readable);
    setCounting(std::move(ready.counting));
    if (epoch == gateEpoch_) releaseElsewhere(std::exchange(removable_.verdicts, std::move(ready.verdicts)));
    // Another folder's rows give way to these a slice at a time; a folder listed again
    // has its rows replaced at once.
    const bool again = !entries_.empty() && entries_.front().url.folderText() == *load->within;
    std::vector<Entry>& shown = ready.shown;
    if (again || shown.size() <= firstSlice) {
        setEntries(std::move(shown));
        keepSelectionShown();
        setSubSlices(load->subSlices);
        setListed(std::pair(folder, Mode::folders));
    } else {
        std::vector<Entry> first;
        first.reserve(shown.size());
        first.insert(first.end(), std::make_move_iterator(shown.begin()),
                     std::make_move_iterator(shown.begin() + ptrdiff_t(firstSlice)));
        releaseElsewhere(std::exchange(entries_, std::move(first)));
        removable_.counted = removable_.found = 0;
        entriesSet();
        keepSelectionShown();
        setSubSlices(load->subSlices);
        setListed(std::pair(folder, Mode::folders));
        arriving_ = prepared;
        for (size_t slice = firstSlice * 2; entries_.size() < shown.size(); slice *= 2) {
            QCoro::Task<> next = nextTurn();
            co_await next;
            if (!self || generation_ != token) {
                releaseElsewhere(std::move(ready));
                co_return;
            }
            publishArriving(entries_.size() + slice);  // none left when the rest came at once meanwhile
        }
        arriving_.reset();
    }
    setListing(false);

    // The rest are measured by the service, at most its number of walks at once.
    measuring_ = load;
    load->waiting = ready.unmeasured.size();
    if (!ready.unmeasured.empty()) measureInto(load, ready.unmeasured);
    else agreeWithMeasured();
    releaseElsewhere(std::move(ready));
    replayForgotten();
}

void AnalyzeModel::publishArriving(size_t to) {
    if (!arriving_) return;
    std::vector<Entry>& shown = arriving_->shown;
    const size_t from = entries_.size();
    to = std::min(to, shown.size());
    if (from >= to) return;
    entries_.insert(entries_.end(), std::make_move_iterator(shown.begin() + ptrdiff_t(from)),
                    std::make_move_iterator(shown.begin() + ptrdiff_t(to)));
    entriesSet();
}

void AnalyzeModel::replayForgotten() {
    // In order; any that comes while one is looked at again waits for it.
    for (auto& paths : std::exchange(forgottenWhileListing_, {})) forgotten(std::move(paths));
}

void AnalyzeModel::measureInto(const std::shared_ptr<Measuring>& load, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, int>> asked;
    asked.reserve(names.size());
    for (const auto& name : names) asked.emplace_back(name, ++load->asked[name]);
    // A load that gives way is freed by the model, not by the last answer to reach it.
    auto ask = [self = QPointer(this), weak = std::weak_ptr<Measuring>(load), inbox = load->inbox,
                within = load->within, &sizes = sizes_, asked = std::move(asked)] {
        for (const auto& [name, ticket] : asked) {
            std::string path = *within + name;
            sizes.info(path, [self, weak, inbox, &sizes, path, name = name, ticket = ticket](DiskIndex::Info info) {
                // Any thread. What is measured reaches the window's thread in one hop for
                // all that came meanwhile, its sub-slices read here.
                if (inbox->put({name, ticket, info, subSlicesOf(sizes, path)})) hop(self, weak);
            });
        }
    };
    // Asking for many wakes the service's threads many times: done off the window's thread.
    if (names.size() < 256) return ask();
    std::erase_if(working_, [](const QFuture<void>& f) { return f.isFinished(); });
    working_.push_back(QtConcurrent::run(std::move(ask)));
}

void AnalyzeModel::hop(QPointer<AnalyzeModel> self, std::weak_ptr<Measuring> load) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, load] {
            if (!self) return;
            if (const auto l = load.lock()) self->measured(*l);
        },
        Qt::QueuedConnection);
}

void AnalyzeModel::measured(Measuring& load) {
    std::vector<Measured> results = load.inbox->take();
    // A newer load began: the sizes still went into the service's cache.
    if (generation_ != load.token) {
        load.waiting -= results.size();
        return;
    }
    // In stretches the window can paint between: the rest goes back, ahead of what came.
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < results.size(); ++i) {
        if (generation_ != load.token) return;  // a view loaded anew
        Measured& r = results[i];
        --load.waiting;
        // Measured again when it changed meanwhile; gone when it was removed meanwhile,
        // which its publication finds.
        if (load.asked[r.name] == r.ticket) load.arrived[r.name] = {r.info, std::move(r.subSlices)};
        if (load.waiting == 0 || Platform::monotonicSeconds() - load.lastPublished > publishInterval) publish(load);
        if (i + 1 < results.size() && std::chrono::steady_clock::now() - start > kMeasuredStretch) {
            results.erase(results.begin(), results.begin() + ptrdiff_t(i + 1));
            if (load.inbox->putBack(std::move(results))) hop(this, measuring_);
            return;
        }
    }
}

void AnalyzeModel::publish(Measuring& load) {
    load.settle();
    load.lastPublished = Platform::monotonicSeconds();
    if (auto rows = load.published(entries_)) setEntries(std::move(*rows));
    setSubSlices(load.subSlices);
    if (load.waiting == 0) agreeWithMeasured();
}

void AnalyzeModel::agreeWithMeasured() {
    if (mode_ != Mode::folders || listing_ || pending_ > 0 || !readable_) return;
    const std::string& folder = path_.back().native();
    const auto measured = sizes_.cached(folder);
    if (!measured || measured->sizeless || measured->unreadable) return;
    if (std::pair(measured->size, measured->files) != walkedTotals()) sizes_.forgetFolderAndAbove(folder);
}

QCoro::Task<> AnalyzeModel::loadLargeFiles(int token, fs::path folder) {
    QPointer<AnalyzeModel> self(this);
    SizeService& sizes = sizes_;
    // Made in statements of their own: this compiler destroys a temporary of a
    // co_await expression twice.
    const std::function<void(std::function<void(DiskIndex::LargeFiles)>)> search = [&sizes, folder](auto done) {
        sizes.largeFiles(folder.native(), largeFileMinimum, largeFileLimit, std::move(done));
    };
    QFuture<DiskIndex::LargeFiles> searched = completion<DiskIndex::LargeFiles>(search);
    const DiskIndex::LargeFiles found = co_await searched;
    QCoro::Task<> turn = nextTurn();
    co_await turn;
    if (!self || generation_ != token) co_return;
    std::vector<Entry> entries;
    entries.reserve(found.files.size());
    for (const auto& [path, bytes] : found.files) entries.push_back({ChildPath(path), bytes, 1, false});
    setEntries(std::move(entries));
    setSearched(found.searched);
    setReadable(found.readable);
    setListed(std::pair(folder, Mode::largeFiles));
    setListing(false);
    replayForgotten();
}

void AnalyzeModel::forgotten(Paths paths) {
    if (listing_) {
        forgottenWhileListing_.push_back(std::move(paths));
        return;
    }
    const fs::path& shown = path_.back();
    const auto holds = [&](const std::string& p) { return SafetyGuard::isInside(shown.native(), p); };
    if (std::any_of(paths->begin(), paths->end(), holds)) {
        // The folder shown changed as a whole: listed afresh, or the nearest one left.
        auto crumbs = path_;
        std::error_code ec;
        while (crumbs.size() > 1 && !fs::is_directory(crumbs.back(), ec)) crumbs.pop_back();
        setPath(std::move(crumbs));
        load();
        return;
    }
    const auto touches = [&](const std::string& p) { return childOnTheWay(shown.native(), p).has_value(); };
    if (std::none_of(paths->begin(), paths->end(), touches)) return;
    if (mode_ == Mode::largeFiles) return forgottenLargeFiles(*paths);
    if (!measuring_ || measuring_->token != generation_) return;
    // A child gone is dropped; one changed is measured again; one made anew is listed.
    Measuring& load = *measuring_;
    auto looked = sharedReleasedElsewhere(Looked{});
    looked->paths = std::move(paths);
    looked->shown = shown.native();
    looked->within = load.within;
    if (looked->paths->size() < kLookedAtOnce) {
        looked->look(load.rows.size(), [&](size_t r) -> std::string_view { return load.rows[r].entry.name(); });
        lookedAgain(load, *looked);
        return;
    }
    // Many are looked at off the window's thread, the folder being listed meanwhile:
    // what changes meanwhile waits for it.
    looked->rowNames.reserve(load.rows.size());
    for (const auto& row : load.rows) looked->rowNames.push_back(row.entry.name());
    setListing(true);
    lookAgain(generation_, std::move(looked));
}

QCoro::Task<> AnalyzeModel::lookAgain(int token, std::shared_ptr<Looked> looked) {
    QPointer<AnalyzeModel> self(this);
    QFuture<void> looking = QtConcurrent::run([looked] {
        looked->look(looked->rowNames.size(), [&](size_t r) -> std::string_view { return looked->rowNames[r]; });
        looked->rowNames = {};
        Platform::Memory::giveBack();
    });
    co_await looking;
    if (!self || generation_ != token || !measuring_ || measuring_->token != token) co_return;
    lookedAgain(*measuring_, *looked);
    looked.reset();
    setListing(false);
    replayForgotten();
}

void AnalyzeModel::lookedAgain(Measuring& load, Looked& looked) {
    if (looked.names.empty()) return;
    load.settle();  // what was measured before the change
    std::vector<char> isGone(looked.names.size(), 0);
    std::vector<std::string> again;
    bool anyGone = false;
    // What the child named is now (none: gone); its entry stays in `looked`.
    const auto now = [&](size_t i) {
        const std::string& name = looked.names[i];
        if (!load.subSlices.empty()) load.subSlices.erase(load.pathOf(name));
        Looked::Now& n = looked.now[i];
        if (n.file || !load.shared.empty())
            load.share(name, true, n.file ? std::make_shared<DiskIndex::SharedFiles>(1, *n.file) : nullptr);
        isGone[i] = !n.entry;
        anyGone = anyGone || !n.entry;
        if (n.entry && n.entry->measuring()) again.push_back(name);
        return n.entry ? &*n.entry : nullptr;
    };
    // One pass over the rows, dropping those gone.
    size_t kept = 0;
    std::vector<Measuring::Row> gone;
    gone.reserve(size_t(std::count_if(looked.now.begin(), looked.now.end(), [](const auto& n) { return !n.entry; })));
    for (size_t i = 0; i < load.rows.size(); ++i) {
        Measuring::Row& row = load.rows[i];
        if (const int32_t k = looked.nameOfRow[i]; k >= 0) {
            Entry* entry = now(size_t(k));
            if (!entry) {
                gone.push_back(std::move(row));
                continue;
            }
            if (!(row.entry == *entry)) row.entry = std::move(*entry);
        }
        if (kept != i) load.rows[kept] = std::move(row);
        ++kept;
    }
    if (kept != load.rows.size()) load.reordered();
    load.rows.erase(load.rows.begin() + static_cast<ptrdiff_t>(kept), load.rows.end());
    releaseElsewhere(std::move(gone));
    load.compact();
    // The children not met are new.
    const size_t from = load.rows.size();
    std::vector<std::string> keys;
    for (size_t i = 0; i < looked.names.size(); ++i) {
        if (looked.met[i]) continue;
        if (Entry* entry = now(i)) {
            load.rows.push_back({std::move(*entry), {}});
            std::string& key = looked.now[i].key;
            keys.push_back(key.empty() ? Text::standardSortKey(looked.names[i]) : std::move(key));
        }
    }
    if (load.rows.size() > from) load.placeFrom(from, keys);
    publish(load);
    if (anyGone && !selection_.empty()) {
        Selection kept;
        selection_.forEach([&](std::string_view folder, const std::string& name) {
            const auto i = looked.placeOf(folder, name);
            if (!i || !isGone[*i]) kept.insertIn(folder, name);
        });
        setSelection(std::move(kept));
    }
    std::sort(again.begin(), again.end());  // asked for in the order of their paths
    load.waiting += again.size();
    measureInto(measuring_, again);
}

void AnalyzeModel::forgottenLargeFiles(const std::vector<std::string>& paths) {
    const fs::path& shown = path_.back();
    // A file listed goes with what held it; one that came (into the Trash) is listed.
    const std::unordered_set<std::string_view> changed(paths.begin(), paths.end());
    // A change that holds a file is at the file or at a folder on its way down, named
    // with or without a last "/".
    const auto holdsFile = [&](std::string_view f) {
        if (changed.count(f)) return true;
        for (size_t slash = f.find('/'); slash != std::string_view::npos; slash = f.find('/', slash + 1))
            if ((slash > 0 && changed.count(f.substr(0, slash))) || changed.count(f.substr(0, slash + 1)))
                return true;
        return false;
    };
    Selection selection = selection_;
    std::vector<Entry> left;
    std::unordered_set<std::string> listed;
    for (const auto& e : entries_) {
        const std::string id = e.id();
        struct ::stat st {};
        if (!holdsFile(id) || ::lstat(id.c_str(), &st) == 0) {
            left.push_back(e);
            listed.insert(id);
        } else {
            selection.erase(e.url);
        }
    }
    for (const auto& p : paths) {
        struct ::stat st {};
        if (!childOnTheWay(shown.native(), p) || ::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int64_t bytes = static_cast<int64_t>(st.st_blocks) * 512;
        if (bytes >= largeFileMinimum && listed.insert(p).second) left.push_back({ChildPath(p), bytes, 1, false});
    }
    setEntries(largestFirst(std::move(left)));
    setSelection(std::move(selection));
}
