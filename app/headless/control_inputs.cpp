/*
 * Feeds control lines to one handler from standard input and from an optional local socket, both
 * driven by Qt's event loop. readStandardInput either switches a terminal to key-by-key input
 * through TerminalKeys or splits piped input on newlines. listen opens the socket, and
 * onConnection answers each client line with the handler's result. The destructor restores the
 * terminal settings saved by readStandardInput and closes the server.
 */
#include "app/headless/control_inputs.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <filesystem>

ControlInputs::ControlInputs(Handler handle, std::function<void()> escape, QObject* parent)
    : QObject(parent), handle_(std::move(handle)), escape_(std::move(escape)) {}

ControlInputs::~ControlInputs() {
    // saved_ is set only after the raw settings took hold, so the terminal is restored only if it
    // was actually changed.
    if (saved_) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, saved_.get());
    }
    if (server_) {
        server_->close();  // removes the socket file
    }
}

void ControlInputs::readStandardInput() {
    // F_GETFD fails on a closed descriptor; in that case no notifier is created and no line ever
    // comes from standard input.
    if (::fcntl(STDIN_FILENO, F_GETFD) == -1) {
        return;  // no standard input at all
    }
    if (::isatty(STDIN_FILENO) == 1) {
        auto saved = std::make_unique<struct termios>();
        if (::tcgetattr(STDIN_FILENO, saved.get()) == 0) {
            struct termios keys = *saved;
            // ISIG stays on, so Ctrl+C still raises its signal. VMIN 1 with VTIME 0 makes each
            // read return as soon as one byte is available.
            keys.c_lflag &= tcflag_t(~(ICANON | ECHO));  // key by key; Ctrl+C still stops
            keys.c_cc[VMIN] = 1;
            keys.c_cc[VTIME] = 0;
            if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) {
                saved_ = std::move(saved);
                keys_ = std::make_unique<TerminalKeys>();
            }
        }
    }
    // The notifier is created for a terminal and for a pipe or file alike.
    stdin_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(stdin_.get(), &QSocketNotifier::activated, this, &ControlInputs::onStandardInput);
}

void ControlInputs::onStandardInput() {
    char buffer[4096];
    // The notifier said it is readable: this read does not wait.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // On end of input or a read error, a last line without a newline still goes to the handler.
    // The notifier is then disabled so end of input does not keep firing it.
    if (got <= 0) {
        // The end (a service without a terminal): the delay goes on.
        if (!pending_.empty()) {
            handle_(pending_);
            pending_.clear();
        }
        stdin_->setEnabled(false);
        return;
    }
    if (keys_) {
        const auto each = [this](const TerminalKeys::Result& r) {
            if (!r.echo.empty()) {
                [[maybe_unused]] const auto shown =
                    ::write(STDOUT_FILENO, r.echo.data(), r.echo.size());
            }
            if (r.escape && escape_) {
                escape_();
            }
            if (!r.line.empty()) {
                handle_(r.line);
            }
        };
        keys_->feed(std::string_view(buffer, std::size_t(got)), each);
        // Whatever TerminalKeys still holds after a whole read is taken as complete, so a lone Esc
        // acts at once.
        if (const auto lone = keys_->flush()) {
            each(*lone);  // an arrow comes in one read: a lone Esc is Esc
        }
        return;
    }
    pending_.append(buffer, std::size_t(got));
    std::size_t end;
    // Piped input is cut at each newline: e.g. "+0.1\n=1" handles "+0.1" and keeps "=1" for the
    // next read. A CR before the newline is left for the parser to trim, and answers to
    // standard-input lines are dropped.
    while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        handle_(line);
    }
}

std::string ControlInputs::listen(const QString& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a symlink at the path also counts as something in
    // the way. On an error the status reads as not found, and listening is tried anyway.
    const auto status = std::filesystem::symlink_status(path.toStdString(), ec);
    if (std::filesystem::is_socket(status)) {
        QLocalServer::removeServer(path);  // left by a run that was killed
    } else if (std::filesystem::exists(status)) {
        // Listening would put the socket in its place (Qt renames it there).
        return "a file that is not a socket is in the way";
    }
    server_ = std::make_unique<QLocalServer>();
    // Only the same user may connect to the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        const std::string reason = server_->errorString().toStdString();
        // The server is dropped on failure, so the destructor does not close one that never
        // listened.
        server_.reset();
        return reason;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &ControlInputs::onConnection);
    return {};
}

void ControlInputs::onConnection() {
    // Takes every waiting connection on each signal, not just one.
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Only whole lines are handled. readLine keeps the newline, which the parser trims,
            // and an empty answer sends nothing back.
            while (client->canReadLine()) {
                const QByteArray line = client->readLine();
                const std::string answer =
                    handle_(std::string_view(line.constData(), std::size_t(line.size())));
                if (!answer.empty()) {
                    client->write(QByteArray::fromStdString(answer + "\n"));
                }
            }
        });
    }
}
