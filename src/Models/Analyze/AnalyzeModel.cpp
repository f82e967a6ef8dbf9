/*
 * Holds the Analyze tab's state: setters emit a change signal only when the value really changes,
 * and navigation rebuilds the crumbs in path_ and calls load(). load() moves generation_ on, drops
 * the previous load's working copies and hands the folder to loadFolders or loadLargeFiles with
 * the new generation as token. Large containers being replaced are handed to releaseElsewhere
 * instead of being destroyed in place. removable_ keeps one verdict per path and a running count
 * of removable rows; the count is reset whenever the rows may belong to another folder or mode. A
 * removal measures unknown sizes, runs the cleaner on a worker thread, has the size service forget
 * what it touched, and keeps the report in lastRemoval_.
 */
#include "Models/Analyze/AnalyzeModel.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "Core/Clean/Cleaner.h"
#include "Core/Clean/SafetyGuard.h"
#include "Models/Analyze/AnalyzeListing.h"
#include "Models/Kit/AssignIfChanged.h"
#include "Models/Kit/Completion.h"
#include "Models/Kit/ReleaseElsewhere.h"
#include "Models/Settings/Preferences.h"
#include "Platform/Locations.h"
#include "Platform/Memory.h"

namespace fs = std::filesystem;

namespace {
// The action name given to Cleaner::clean for every removal started here.
const char* const kAction = "analyze";

// Standardized the same way navigate() standardizes its target, so SafetyGuard::isInside compares
// the two in one form.
fs::path resolvedHome() { return SafetyGuard::standardized(Platform::Locations::resolvedHome().string()); }

// The parent of a path as the crumbs hold it ("/" for a folder at the top).
fs::path parentOf(const fs::path& p) {
    // Works on the native string: "/a/b" gives "/a", "/a" gives "/", and a path with no slash
    // gives an empty path.
    const std::string& s = p.native();
    const size_t slash = s.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? fs::path("/") : fs::path(s.substr(0, slash));
}

// Avoids a doubled slash at the root: ("/", "a") gives "/a", and ("/a", "b") gives "/a/b".
fs::path joined(const fs::path& folder, const std::string& name) {
    return folder.native() == "/" ? fs::path("/" + name) : fs::path(folder.native() + "/" + name);
}

// Adds to what a removal touched what it was asked to remove and found gone already: the
// report leaves such a finding out, yet it is gone as the user wanted. What it refused or
// failed to move is still there.
std::vector<fs::path> withGoneBefore(std::vector<fs::path> touched, const std::vector<CleanItem>& asked,
                                     const CleanReport& report) {
    // A dry run removes nothing, so nothing is added. When removed plus skipped equals the count
    // asked, every item is accounted for. Example: asked 3, removed 2, skipped 0, so the third was
    // gone already and is appended.
    if (report.dryRun || report.removed.size() + report.skipped.size() == asked.size()) return touched;
    // The views point into the report's paths, which stay alive for this whole call.
    std::unordered_set<std::string_view> named;
    named.reserve(report.removed.size() + report.skipped.size());
    for (const auto& item : report.removed) named.insert(item.url.native());
    for (const auto& skip : report.skipped) named.insert(skip.item.url.native());
    for (const auto& item : asked)
        if (!named.count(item.url.native())) touched.push_back(item.url);
    return touched;
}

}  // namespace

// Every mode other than folders maps to "largeFiles".
QString rawValue(AnalyzeModel::Mode mode) {
    return mode == AnalyzeModel::Mode::folders ? QStringLiteral("folders") : QStringLiteral("largeFiles");
}


AnalyzeModel::AnalyzeModel(QObject* parent) : AnalyzeModel(SizeService::shared(), parent) {}

AnalyzeModel::AnalyzeModel(SizeService& sizes, QObject* parent)
    : QObject(parent), sizes_(sizes), home_(resolvedHome()), path_{fs::path("/"), home_} {
    // A verdict may change with what the user protects.
    connect(&Preferences::shared(), &Preferences::protectedPathsChanged, this, [this] {
        // Exchanging removable_ with an empty one also zeroes counted and found. Resetting gate_
        // makes the next gate() build a guard from the new protected paths.
        releaseElsewhere(std::exchange(removable_, {}).verdicts);
        gate_.reset();
        ++gateEpoch_;
    });
    // The listener may run on any thread. Paths reach forgotten() on this object's thread,
    // directly or through a queued call that carries its own copy of the shared list.
    listener_ = sizes_.listen([this](const std::vector<std::string>& paths) {
        Paths forgot = sharedReleasedElsewhere(paths);
        if (QThread::currentThread() == thread())
            forgotten(std::move(forgot));
        else
            QMetaObject::invokeMethod(
                this,
                [this, forgot] { forgotten(forgot); },
                Qt::QueuedConnection);
    });
}

AnalyzeModel::~AnalyzeModel() {
    // Unlistening comes first, then the wait for running work, and only then are the large
    // containers let go.
    sizes_.unlisten(listener_);
    // Work under way that reads the size service, which need not outlive this.
    for (auto& work : working_) work.waitForFinished();
    if (measuring_) releaseElsewhere(std::move(*measuring_));
    releaseElsewhere(std::move(entries_));
    releaseElsewhere(std::move(removable_.verdicts));
}

// ---- state -------------------------------------------------------------------

void AnalyzeModel::setPath(std::vector<fs::path> value) {
    if (path_ == value) return;
    path_ = std::move(value);
    removable_.counted = removable_.found = 0;  // the rows shown may be another folder's now
    emit pathChanged();
}

void AnalyzeModel::setEntries(std::vector<Entry> value) {
    // An equal vector is still handed to releaseElsewhere, so a large list is never freed here,
    // and no signal is sent.
    if (entries_ == value) {
        releaseElsewhere(std::move(value));
        return;
    }
    releaseElsewhere(std::exchange(entries_, std::move(value)));
    removable_.counted = removable_.found = 0;
    entriesSet();
}

void AnalyzeModel::entriesSet() {
    // Counts the rows still measuring. entriesChanged is always sent, and busyChanged only when
    // that count moved.
    const auto pending = std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.measuring(); });
    const bool pendingChanged = assignIfChanged(pending_, static_cast<int64_t>(pending));
    emit entriesChanged();
    if (pendingChanged) emit busyChanged();
}

void AnalyzeModel::setSearched(bool value) {
    if (assignIfChanged(searched_, value)) emit searchedChanged(value);
}

void AnalyzeModel::setReadable(bool value) {
    if (assignIfChanged(readable_, value)) emit readableChanged(value);
}

void AnalyzeModel::setCounting(Counting value) {
    // The folder's totals change with it.
    if (assignIfChanged(counting_, std::move(value))) emit entriesChanged();
}

void AnalyzeModel::setListing(bool value) {
    if (!assignIfChanged(listing_, value)) return;
    emit listingChanged(value);
    emit busyChanged();
}

void AnalyzeModel::setSubSlices(SubSlices value) {
    if (subSlices_ == value) return;
    releaseElsewhere(std::exchange(subSlices_, std::move(value)));
    emit subSlicesChanged();
}

void AnalyzeModel::setFocus(std::optional<AnalyzeFocus> value) {
    if (assignIfChanged(focus_, std::move(value))) emit focusChanged();
}

void AnalyzeModel::setSelection(Selection value) {
    if (selection_ == value) return;
    releaseElsewhere(std::exchange(selection_, std::move(value)));
    emit selectionChanged();
}

void AnalyzeModel::setLastRemoval(std::optional<CleanReport> value) {
    // A report of many removed files is freed off the window's thread.
    if (lastRemoval_ && lastRemoval_->removed.size() + lastRemoval_->inTrash.size() >= 4096) {
        std::vector<CleanReport> gone;
        gone.push_back(std::move(*lastRemoval_));
        releaseElsewhere(std::move(gone), 1);
    }
    lastRemoval_ = std::move(value);
    emit lastRemovalChanged();
}

void AnalyzeModel::setRemoving(bool value) {
    if (assignIfChanged(removing_, value)) emit removingChanged(value);
}

void AnalyzeModel::setMode(Mode value) {
    if (!assignIfChanged(mode_, value)) return;
    removable_.counted = removable_.found = 0;  // large files shown in a folder's place
    emit modeChanged(value);
    load();
}

int64_t AnalyzeModel::total() const {
    int64_t sum = 0;
    for (const auto& e : entries_) sum += e.size.value_or(0);
    return sum;
}

int64_t AnalyzeModel::totalFiles() const {
    int64_t sum = 0;
    for (const auto& e : entries_) sum += e.files.value_or(0);
    return sum;
}

std::pair<int64_t, int64_t> AnalyzeModel::walkedTotals() const {
    // Example: counting is 10 bytes and 2 files, mountPoints is {"vol": 4}, and the rows are vol
    // (1000 bytes, 50 files) and doc (20 bytes, 1 file). That gives 10+4+20 = 34 bytes and 2+1 = 3
    // files. A mount point's row adds neither its size nor its files.
    auto [bytes, files] = std::pair(counting_.bytes, counting_.files);
    const auto& mounts = counting_.mountPoints;
    for (const auto& e : entries_) {
        if (!mounts.empty())
            if (const auto mount = mounts.find(e.name()); mount != mounts.end()) {
                bytes += mount->second;
                continue;
            }
        bytes += e.size.value_or(0);
        files += e.files.value_or(0);
    }
    return {bytes, files};
}

void AnalyzeModel::setListed(std::optional<std::pair<fs::path, Mode>> value) {
    if (assignIfChanged(listed_, std::move(value))) emit listedChanged();
}

// True only when the last publication was of this very folder and in the current mode.
bool AnalyzeModel::listed() const { return listed_ && listed_->first == path_.back() && listed_->second == mode_; }

std::optional<DiskIndex::Info> AnalyzeModel::measuredBeforeListed() const {
    // Large files found are not the folder's totals.
    if (mode_ != Mode::folders) return std::nullopt;
    // Looked up by the native path. A cached info that is sizeless or unreadable counts as nothing
    // measured.
    auto measured = sizes_.cached(path_.back().native());
    if (!measured || measured->sizeless || measured->unreadable) return std::nullopt;
    return measured;
}

std::optional<int64_t> AnalyzeModel::folderSize() const {
    // Before the folder is listed, this is the cached measurement. After that, it is nothing while
    // the folder is unreadable, else the walk's bytes.
    if (!listed()) {
        const auto measured = measuredBeforeListed();
        return measured ? std::optional(measured->size) : std::nullopt;
    }
    if (!readable_) return std::nullopt;
    return walkedTotals().first;
}

std::optional<int64_t> AnalyzeModel::folderFiles() const {
    if (!listed()) {
        const auto measured = measuredBeforeListed();
        return measured ? std::optional(measured->files) : std::nullopt;
    }
    if (!readable_) return std::nullopt;
    return walkedTotals().second;
}

const SafetyGuard& AnalyzeModel::gate() {
    // One gate for every row: making one resolves the home and the cache folder.
    if (!gate_) gate_ = Preferences::shared().safetyGuard({});
    return *gate_;
}

void AnalyzeModel::load() {
    setFocus(std::nullopt);
    setSelection({});
    if (lastRemoval_) setLastRemoval(std::nullopt);
    // Moved on before loading, so the token given to loadFolders or loadLargeFiles is the new one.
    emit generationChanged(++generation_);
    // The previous load's working copies are let go, whichever mode they were for.
    if (measuring_) releaseElsewhere(std::move(*std::exchange(measuring_, nullptr)));
    // The rest of a listing of this folder still arriving is shown now, as its next listing
    // would show it at once: "Select all" meanwhile takes the whole folder. Another
    // folder's rest is never shown.
    if (arriving_ && mode_ == Mode::folders && !entries_.empty() && ofFolderShown(entries_.front()))
        publishArriving(SIZE_MAX);
    // Dropped whether or not its rest was just shown.
    arriving_.reset();
    forgottenWhileListing_.clear();  // this listing comes after those changes
    const fs::path folder = path_.back();
    setListing(true);
    setSearched(true);
    // Large-file mode empties rows, totals and verdicts at once. In folders mode the old rows stay
    // on screen until the new listing arrives, and ofFolderShown keeps them from being chosen.
    if (mode_ == Mode::largeFiles) {
        setListed(std::nullopt);
        setCounting({});
        setReadable(true);
        setEntries({});
        releaseElsewhere(std::exchange(removable_, {}).verdicts);
        loadLargeFiles(generation_, folder);
    } else {
        loadFolders(generation_, folder);
    }
}

void AnalyzeModel::rescan() {
    // The service is reset first, so the new load reuses no cached size.
    sizes_.reset();
    load();
}

// ---- navigation --------------------------------------------------------------

void AnalyzeModel::open(const Entry& entry) {
    // A row of the folder shown before (clicked while a new listing loads) opens nothing.
    if (!entry.isFolder || mode_ != Mode::folders || !ofFolderShown(entry)) return;
    auto next = path_;
    next.push_back(entry.url.path());
    setPath(std::move(next));
    load();
}

void AnalyzeModel::open(const SubSlice& slice) {
    const fs::path url = slice.url.path(), parent = parentOf(url);
    // Only a grandchild of the folder shown is accepted, and both levels become crumbs. Example:
    // shown "/a" and slice "/a/b/c" push "/a/b" and then "/a/b/c", so goBack lands on "/a/b".
    if (mode_ != Mode::folders || parentOf(parent) != path_.back()) return;
    auto next = path_;
    next.push_back(parent);
    next.push_back(url);
    setPath(std::move(next));
    load();
}
void AnalyzeModel::goBack() {
    // The root crumb is never popped.
    if (path_.size() < 2) return;
    auto next = path_;
    next.pop_back();
    setPath(std::move(next));
    load();
}

void AnalyzeModel::go(int index) {
    // With 3 crumbs, index 0 or 1 navigates and keeps index+1 crumbs. Index 2, the folder shown,
    // does nothing, and so does any larger or negative index.
    if (index < 0 || static_cast<size_t>(index) + 1 >= path_.size()) return;
    auto next = path_;
    next.resize(static_cast<size_t>(index) + 1);
    setPath(std::move(next));
    load();
}

void AnalyzeModel::navigate(const fs::path& url) {
    // Example: home "/home/u" and url "/home/u/docs/a" give crumbs "/", "/home/u", "/home/u/docs"
    // and "/home/u/docs/a". "/tmp/a" gives "/", "/tmp" and "/tmp/a". The home itself gives "/" and
    // the home.
    const std::string target = SafetyGuard::standardized(url.native());
    std::vector<fs::path> crumbs{fs::path("/")};
    if (target != "/") {
        fs::path base("/");
        if (SafetyGuard::isInside(target, home_.native())) {
            crumbs.push_back(home_);
            base = home_;
        }
        // Drops the base and its separating slash. At the root only the leading slash is dropped,
        // and a target no longer than the base leaves nothing.
        const std::string rest =
            target.size() > base.native().size() ? target.substr(base.native() == "/" ? 1 : base.native().size() + 1)
                                                 : std::string();
        size_t start = 0;
        while (start < rest.size()) {
            const size_t slash = rest.find('/', start);
            const std::string piece = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // Empty pieces, from doubled or trailing slashes, add no crumb.
            if (!piece.empty()) {
                base = joined(base, piece);
                crumbs.push_back(base);
            }
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    setPath(std::move(crumbs));
    load();
}

// ---- selection and removal ---------------------------------------------------

bool AnalyzeModel::canRemove(const Entry& entry) {
    // A verdict is asked of the gate once per path and then served from removable_.verdicts.
    if (const bool* known = removable_.verdicts.find(entry.url)) return *known;
    const bool allowed = gate().check(entry.url.path()).isAllowed();
    removable_.verdicts.insert(entry.url, allowed);
    return allowed;
}

size_t AnalyzeModel::removableCount() {
    // Counted on from where it was: slices of a listing only add rows.
    for (; removable_.counted < entries_.size(); ++removable_.counted) {
        const Entry& e = entries_[removable_.counted];
        // Rows of the folder shown before never count, and the gate is not asked about them.
        removable_.found += ofFolderShown(e) && canRemove(e) ? 1 : 0;
    }
    return removable_.found;
}

bool AnalyzeModel::ofFolderShown(const Entry& entry) const {
    // Large files are listed from below the folder, and never while another's are shown.
    return mode_ == Mode::largeFiles || entry.url.isIn(path_.back());
}

void AnalyzeModel::selectAll() {
    // Shown first, so that rows still arriving in slices are chosen too.
    publishArriving(SIZE_MAX);
    Selection all;
    if (!entries_.empty()) all.reserve(entries_.front().url, entries_.size());
    for (const auto& e : entries_)
        if (ofFolderShown(e) && canRemove(e)) all.insert(e.url);
    setSelection(std::move(all));
}

void AnalyzeModel::toggleSelection(const Entry& entry) {
    if (!ofFolderShown(entry) || !canRemove(entry)) return;
    Selection next = selection_;
    // erase reports false when the path was absent, and the path is then inserted; one call both
    // adds and removes.
    if (!next.erase(entry.url)) next.insert(entry.url);
    setSelection(std::move(next));
}

void AnalyzeModel::keepSelectionShown() {
    if (selection_.empty()) return;
    Selection kept;
    // Walks entries_ rather than the selection, so a chosen path no longer among the rows is
    // dropped.
    for (const auto& e : entries_)
        if (selection_.contains(e.url)) kept.insert(e.url);
    setSelection(std::move(kept));
}

std::vector<AnalyzeModel::Entry> AnalyzeModel::selectedEntries() const {
    std::vector<Entry> chosen;
    if (selection_.empty()) return chosen;
    for (const auto& e : entries_)
        if (selection_.contains(e.url)) chosen.push_back(e);
    return chosen;
}

int64_t AnalyzeModel::selectedSize() const {
    int64_t sum = 0;
    if (selection_.empty()) return sum;
    for (const auto& e : entries_)
        if (selection_.contains(e.url)) sum += e.size.value_or(0);
    return sum;
}

void AnalyzeModel::trash(const Entry& entry) {
    if (ofFolderShown(entry)) remove({entry});
}

void AnalyzeModel::trashSelected() { remove(selectedEntries()); }

QFuture<DiskIndex::Info> AnalyzeModel::measure(const std::string& path) {
    SizeService& sizes = sizes_;
    // The lambda holds a reference to the service and a copy of the path; completion turns the
    // callback into a future.
    return completion<DiskIndex::Info>([&sizes, path](auto done) { sizes.info(path, std::move(done)); });
}

QCoro::Task<> AnalyzeModel::remove(std::vector<Entry> entries) {
    // A second request while a removal runs, or an empty one, returns before anything is set.
    if (entries.empty() || removing_) co_return;
    setRemoving(true);
    // Checked after each co_await, since the model may be destroyed while the coroutine is
    // suspended.
    QPointer<AnalyzeModel> self(this);

    // A size not known yet is measured first (sharing a walk under way), so the report
    // and the history never count it as nothing.
    std::vector<int64_t> sizes;
    sizes.reserve(entries.size());
    for (const auto& e : entries) {
        int64_t size = e.size.value_or(0);
        // Sizes are awaited one by one in the entries' order, so sizes[i] always belongs to
        // entries[i].
        if (e.measuring()) {
            QFuture<DiskIndex::Info> measured = measure(e.id());
            size = (co_await measured).size;
            if (!self) co_return;
        }
        sizes.push_back(size);
    }

    const Preferences& prefs = Preferences::shared();
    // A fresh guard is built from the preferences at this moment, separate from the cached gate_,
    // and copied into the worker.
    const SafetyGuard safety = prefs.safetyGuard({});
    const bool dryRun = prefs.dryRun(), alwaysTrash = prefs.alwaysTrash();
    SizeService& service = sizes_;
    // The findings are made, removed and let go off the window's thread: a removal of
    // many files names many paths.
    using Chosen = std::pair<std::vector<Entry>, std::vector<int64_t>>;
    auto chosen = std::make_shared<Chosen>(std::move(entries), std::move(sizes));
    QFuture<std::shared_ptr<CleanReport>> removal = QtConcurrent::run([chosen, safety, dryRun, alwaysTrash, &service] {
        std::vector<CleanItem> items;
        items.reserve(chosen->first.size());
        for (size_t i = 0; i < chosen->first.size(); ++i)
            items.push_back({chosen->first[i].url.path(), chosen->second[i], CleanCategory::userCaches, Risk::review,
                             "", false, false, std::nullopt});
        *chosen = {};
        auto report =
            std::make_shared<CleanReport>(Cleaner().clean(items, kAction, safety, dryRun, alwaysTrash, nullptr));
        // What it touched is looked at again, here as after a change made anywhere else.
        service.forget(withGoneBefore(report->touched(), items, *report));
        items = {};
        // Runs after the items are freed.
        Platform::Memory::giveBack();
        return report;
    });
    const std::shared_ptr<CleanReport> report = co_await removal;
    if (!self) co_return;
    // removing_ is cleared before the report is stored, and the report is moved out of the
    // worker's shared pointer.
    setRemoving(false);
    setLastRemoval(std::move(*report));
}
