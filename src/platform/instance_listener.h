#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <sys/types.h>

class QLocalServer;

namespace ovrant::platform {

// The close request of a newer instance reaches a window-mode instance here:
// a local socket in the instance folder (only the user may connect), named
// after the process id. The instance folder is the one OVRANT_INSTANCE_DIR
// names, else "/tmp/ovrant-<uid>" (made private to the user whatever the
// runtime folder of the starting shell): instances started with another
// OVRANT_INSTANCE_DIR (the program's tests) neither see nor take over each
// other. A client writes "close\n"; the listener asks its handler, which
// answers an empty text when the instance closes (as closing its window
// would) or the reason it cannot close now, and writes back "closing\n" or
// "busy <reason>\n".
class InstanceListener : public QObject {
    Q_OBJECT

public:
    // Returns the reason the instance cannot close now, or an empty text when
    // it starts closing.
    using CloseHandler = std::function<QString()>;

    explicit InstanceListener(CloseHandler handler, QObject* parent = nullptr);
    ~InstanceListener() override;

    bool listen(QString* error);
    QString socketPath() const;

    // Where the instance with that process id listens.
    static QString socketPathFor(pid_t pid);

    // The folder of the sockets; listen() creates it when it is missing.
    static QString instanceFolder();

    // OVRANT_INSTANCE_DIR: the variable of the environment that sets the
    // instance folder; instances meet when their values are the same.
    static constexpr char kInstanceFolderVariable[] = "OVRANT_INSTANCE_DIR";

    static constexpr char kCloseRequest[] = "close";
    static constexpr char kClosingAnswer[] = "closing";
    static constexpr char kBusyAnswer[] = "busy";

private:
    void answerClient();

    CloseHandler m_handler;
    QLocalServer* m_server = nullptr;
};

} // namespace ovrant::platform
