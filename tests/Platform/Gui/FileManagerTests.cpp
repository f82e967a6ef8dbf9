#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>

#include "Platform/Gui/FileManager.h"
#include "Platform/Gui/Pasteboard.h"
#include "Platform/Programs.h"
#include "Support/Gate.h"
#include "Support/QtTestSupport.h"

namespace fs = std::filesystem;
using Platform::FileManager::RevealRoute;

namespace {
// A name that is not UTF-8 and looks like markup.
const std::string hostile = "a\xff<b>x<i>";

QByteArray bytesOf(const fs::path& p) { return QByteArray(p.c_str(), qsizetype(p.native().size())); }

// The exact path bytes a file:// URI stands for.
QByteArray decoded(const QString& uri) {
    EXPECT_TRUE(uri.startsWith("file://")) << uri.toStdString();
    return QByteArray::fromPercentEncoding(uri.mid(7).toLatin1());
}

// A session bus of our own, with a file manager that records what it is shown, and
// an xdg-open that records what it opens, so that a reveal that falls back never
// reaches the desktop the tests run on. Both are undone however the test returns.
class PrivateBus {
public:
    class FakeFileManager : public QDBusVirtualObject {
    public:
        std::vector<QStringList> shown;
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
            if (m.interface() != "org.freedesktop.FileManager1" || m.member() != "ShowItems") return false;
            shown.push_back(m.arguments().value(0).toStringList());
            c.send(m.createReply());
            return true;
        }
    };

    explicit PrivateBus(bool withFileManager) {
        const QString config = dir_.filePath("bus.conf");
        std::ofstream(config.toStdString())
            << "<busconfig><type>session</type><listen>unix:tmpdir=" << dir_.path().toStdString()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>";
        daemon_.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config});
        // The daemon prints its address once it listens: on a machine busy with a build,
        // starting it may take a while.
        QDeadlineTimer hang(std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::kHangLimit));
        while (!daemon_.canReadLine() && !hang.hasExpired() && daemon_.state() != QProcess::NotRunning)
            daemon_.waitForReadyRead(100);
        const QString address = QString::fromLatin1(daemon_.readLine()).trimmed();
        client_ = QDBusConnection::connectToBus(address, "reveal-client");
        // The name and the object are in place before any call: a call that finds no one
        // there falls back to opening the folder.
        serving_ = !withFileManager;
        if (withFileManager) {
            server_ = QDBusConnection::connectToBus(address, "reveal-server");
            serving_ = server_->registerService("org.freedesktop.FileManager1") &&
                       server_->registerVirtualObject("/org/freedesktop/FileManager1", &fileManager);
        }
        std::ofstream(opener().toStdString()) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened().toStdString()
                                              << ".part'\nmv '" << opened().toStdString() << ".part' '"
                                              << opened().toStdString() << "'\n";
        ::chmod(opener().toLocal8Bit().constData(), 0755);
        Platform::Programs::setPathForTesting(Platform::Program::xdgOpen, opener().toStdString());
        Platform::FileManager::setBusForTesting("reveal-client");
    }
    ~PrivateBus() {
        Platform::FileManager::setBusForTesting({});
        Platform::Programs::setPathForTesting(Platform::Program::xdgOpen, "");
        QDBusConnection::disconnectFromBus("reveal-client");
        if (server_) QDBusConnection::disconnectFromBus("reveal-server");
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool ready() const { return client_ && client_->isConnected() && serving_; }
    // Where the stand-in xdg-open writes what it was given, once it ran.
    QString opened() const { return dir_.filePath("opened"); }
    FakeFileManager fileManager;

private:
    QString opener() const { return dir_.filePath("xdg-open"); }

    QTemporaryDir dir_;
    QProcess daemon_;
    std::optional<QDBusConnection> client_, server_;
    bool serving_ = false;
};

RevealRoute reveal(const fs::path& item) {
    std::optional<RevealRoute> route;
    Platform::FileManager::reveal(item, [&](RevealRoute r) { route = r; });
    EXPECT_TRUE(qttest::until([&] { return route.has_value(); }));
    return route.value_or(RevealRoute::failed);
}
}  // namespace

TEST(FileManager, UriCarriesEveryByteOfThePath) {
    const fs::path p = "/home/u/" + hostile + " 100%.txt";
    const QString uri = Platform::FileManager::fileUri(p);
    EXPECT_EQ(uri, "file:///home/u/a%FF%3Cb%3Ex%3Ci%3E%20100%25.txt");
    EXPECT_EQ(decoded(uri), bytesOf(p));
}

TEST(FileManager, RevealShowsTheItemThroughTheFileManagerService) {
    PrivateBus bus(true);
    ASSERT_TRUE(bus.ready());
    const fs::path item = "/tmp/" + hostile;
    EXPECT_EQ(reveal(item), RevealRoute::fileManager);
    ASSERT_EQ(bus.fileManager.shown.size(), 1u);
    ASSERT_EQ(bus.fileManager.shown[0].size(), 1);
    EXPECT_EQ(decoded(bus.fileManager.shown[0][0]), bytesOf(item));
}

TEST(FileManager, WithoutAFileManagerTheParentFolderIsOpened) {
    PrivateBus bus(false);
    ASSERT_TRUE(bus.ready());
    const fs::path item = fs::path("/tmp") / hostile / "inner";
    EXPECT_EQ(reveal(item), RevealRoute::parentFolder);
    ASSERT_TRUE(qttest::until([&] { return QFile::exists(bus.opened()); }));
    QFile f(bus.opened());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoded(QString::fromLatin1(f.readAll())), bytesOf(item.parent_path()));
}

TEST(Pasteboard, CopyPathReplacesTheClipboardWithTheExactBytes) {
    QGuiApplication::clipboard()->setText("before");
    auto* html = new QMimeData;
    html->setHtml("<b>old</b>");
    QGuiApplication::clipboard()->setMimeData(html);
    const fs::path item = "/home/u/" + hostile;
    Platform::Pasteboard::copyPath(item);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasHtml());
    EXPECT_EQ(data->data("text/plain"), bytesOf(item));
    const QList<QByteArray> uris = data->data("text/uri-list").split('\n');
    EXPECT_EQ(decoded(QString::fromLatin1(uris.value(0).trimmed())), bytesOf(item));
}
