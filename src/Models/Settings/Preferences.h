#pragma once
#include "Core/Clean/SafetyGuard.h"
#include "Models/Settings/MenuBarMetric.h"
#include "Platform/UserDefaults.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The application's settings, mirrored from the user defaults. Every key is read
// once, at creation, with its default written here (nothing is registered with the
// store); every assignment writes its key at once, and observers hear of it only
// when the value changed. A value that could not be written stays in use for this
// run, and writeFailure() says why while it is unsaved. Main thread only.
class Preferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList protectedPaths READ protectedPaths WRITE setProtectedPaths NOTIFY protectedPathsChanged)
    Q_PROPERTY(QStringList projectRoots READ projectRoots WRITE setProjectRoots NOTIFY projectRootsChanged)
    Q_PROPERTY(int staleProjectDays READ staleProjectDays WRITE setStaleProjectDays NOTIFY staleProjectDaysChanged)
    Q_PROPERTY(bool dryRun READ dryRun WRITE setDryRun NOTIFY dryRunChanged)
    Q_PROPERTY(bool alwaysTrash READ alwaysTrash WRITE setAlwaysTrash NOTIFY alwaysTrashChanged)
    Q_PROPERTY(QList<MenuBarMetric> menuBarMetrics READ menuBarMetrics WRITE setMenuBarMetrics NOTIFY menuBarMetricsChanged)
    Q_PROPERTY(bool sounds READ sounds WRITE setSounds NOTIFY soundsChanged)
    Q_PROPERTY(QStringList pinnedProcesses READ pinnedProcesses WRITE setPinnedProcesses NOTIFY pinnedProcessesChanged)
    Q_PROPERTY(QString writeFailure READ writeFailure NOTIFY writeFailureChanged)

public:
    // The one instance, over the standard user defaults; created on first use.
    static Preferences& shared();

    // Reads every key from `defaults`, which must outlive this object. Never writes.
    explicit Preferences(Platform::UserDefaults& defaults, QObject* parent = nullptr);

    Platform::UserDefaults& defaults() const { return defaults_; }

    QStringList protectedPaths() const { return protectedPaths_; }
    QStringList projectRoots() const { return projectRoots_; }
    int staleProjectDays() const { return staleProjectDays_; }
    bool dryRun() const { return dryRun_; }
    bool alwaysTrash() const { return alwaysTrash_; }
    QList<MenuBarMetric> menuBarMetrics() const { return menuBarMetrics_; }
    bool sounds() const { return sounds_; }
    QStringList pinnedProcesses() const { return pinnedProcesses_; }

    void setProtectedPaths(const QStringList& value);
    void setProjectRoots(const QStringList& value);
    void setStaleProjectDays(int value);
    void setDryRun(bool value);
    void setAlwaysTrash(bool value);
    void setMenuBarMetrics(const QList<MenuBarMetric>& value);
    void setSounds(bool value);
    void setPinnedProcesses(const QStringList& value);

    // Why a write of the defaults failed ("Permission denied"), while a value it left
    // unsaved is in use; empty when all of them are saved. The store keeps a value
    // whose write failed and writes it with the next, so one that succeeds saves the
    // earlier ones too; but a value the file could not hold the store never takes,
    // and it stays unsaved until its own key is written again.
    QString writeFailure() const { return unsaved_.empty() ? QString() : unsaved_.back().why; }
    // Writes one key kept outside these properties, now or not at all: a value that
    // cannot be written is not kept, so no later write stores it. False then, and
    // writeFailure() says why until a later write succeeds.
    bool writeNow(const char* key, Platform::UserDefaults::Value value);

    // `projectRoots` with "~" expanded, keeping those that exist; order kept.
    std::vector<std::filesystem::path> projectRootURLs() const;
    // The safety gate for one listing or clean: resolved home, the protected paths
    // as stored, and the caller's extra roots.
    SafetyGuard safetyGuard(const std::vector<std::filesystem::path>& extraRoots = {}) const;

    static QStringList defaultProjectRoots();
    static QList<MenuBarMetric> defaultMenuBarMetrics();

signals:
    void protectedPathsChanged(const QStringList& value);
    void projectRootsChanged(const QStringList& value);
    void staleProjectDaysChanged(int value);
    void dryRunChanged(bool value);
    void alwaysTrashChanged(bool value);
    void menuBarMetricsChanged(const QList<MenuBarMetric>& value);
    void soundsChanged(bool value);
    void pinnedProcessesChanged(const QStringList& value);
    void writeFailureChanged(const QString& why);

private:
    // Writes `key`, keeping an unwritten value for the next write only with `keep`,
    // and tells what is left unsaved.
    bool write(const char* key, Platform::UserDefaults::Value value, bool keep = true);

    // A write that failed, and the value then in use (none when it was not kept).
    struct Unsaved {
        std::string key;
        QString why;
        std::optional<Platform::UserDefaults::Value> value;
    };

    Platform::UserDefaults& defaults_;
    QStringList protectedPaths_;
    QStringList projectRoots_;
    int staleProjectDays_ = 30;
    bool dryRun_ = false;
    bool alwaysTrash_ = false;
    QList<MenuBarMetric> menuBarMetrics_;
    bool sounds_ = true;
    QStringList pinnedProcesses_;
    std::vector<Unsaved> unsaved_;  // in the order they failed
};
