#include "core/host/command_runner.h"

#include "core/files/os_error.h"
#include "core/files/text_io.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Failure kinds in the one-line failure text:
//   StartError  the program could not be started (missing, not executable, no resources)
//   PipeError   the pipes for its output could not be made
//   ReadError   reading its output or waiting for it failed
//   StopError   it could not be killed at its time-out (it runs with other rights)

namespace {

using Clock = std::chrono::steady_clock;

constexpr int timeout_exit_code = 124;
constexpr int failure_exit_code = 1;
// Without a pidfd, how often to look whether a child without open pipes has ended.
constexpr int exit_check_interval_ms = 10;

struct Failure
{
    QString kind;
    int error_number;
};

CommandResult failure_result(const Failure &failure, const QString &program)
{
    return {failure_exit_code,
            failure.kind + QStringLiteral(": ") + os_error_text(failure.error_number, program) + QLatin1Char('\n')};
}

// One captured output stream of the child: the read end and what has arrived so far.
struct Stream
{
    int fd = -1;
    QByteArray bytes;
};

void close_fd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A program started with its standard input or output closed would otherwise get a pipe end
// as descriptor 0, 1 or 2, which the redirection in the child would then overwrite.
bool move_above_stdio(int &fd)
{
    if (fd > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
    return moved >= 0;
}

// Close-on-exec on both ends, so that a command started at the same time on another thread
// does not inherit them and keep this command's pipe open.
std::optional<int> make_pipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    if (!move_above_stdio(ends[0]) || !move_above_stdio(ends[1])) {
        const int error = errno;
        close_fd(ends[0]);
        close_fd(ends[1]);
        return error;
    }
    return std::nullopt;
}

// The child starts with the default SIGPIPE action and no blocked signals, whatever this
// process or the calling thread has set for itself.
int spawn(const QStringList &args, int out_write, int err_write, pid_t &pid)
{
    std::vector<QByteArray> encoded;
    for (const QString &arg : args)
        encoded.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &arg : encoded)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signal_set;
    sigemptyset(&signal_set);
    posix_spawnattr_setsigmask(&attributes, &signal_set);
    sigaddset(&signal_set, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signal_set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// A started child, until it has been waited for.
class Child
{
public:
    Child(pid_t pid, int out_fd, int err_fd) : pid(pid), out{out_fd, {}}, err{err_fd, {}}
    {
        // A pidfd lets poll() see the end of a child that no longer holds its pipes.
        pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    }
    ~Child()
    {
        close_fd(out.fd);
        close_fd(err.fd);
        close_fd(pidfd);
    }

    bool pipes_open() const { return out.fd >= 0 || err.fd >= 0; }

    // Whether the child has ended; it stays unreaped, so its id cannot be reused meanwhile.
    bool has_ended()
    {
        if (ended)
            return true;
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        // ECHILD: someone else reaped it; it is gone all the same.
        ended = (result == 0 && info.si_pid == pid) || (result < 0 && errno == ECHILD);
        return ended;
    }

    // Waits up to timeout_ms for output or the child's end and reads what is there.
    // Gives an errno when polling or reading fails.
    std::optional<int> pump(int timeout_ms)
    {
        pollfd fds[3];
        Stream *streams[3] = {};
        nfds_t count = 0;
        for (Stream *stream : {&out, &err}) {
            if (stream->fd >= 0) {
                streams[count] = stream;
                fds[count++] = {stream->fd, POLLIN, 0};
            }
        }
        if (pidfd >= 0 && !ended)
            fds[count++] = {pidfd, POLLIN, 0};
        else if (!pipes_open())
            timeout_ms = std::min(timeout_ms, exit_check_interval_ms);
        const int ready = ::poll(fds, count, timeout_ms);
        if (ready < 0)
            return errno == EINTR ? std::nullopt : std::optional<int>(errno);
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (!streams[i]) {
                has_ended(); // the pidfd stays readable from now on: leave it out
            } else if (const auto error = read_some(*streams[i])) {
                return error;
            }
        }
        return std::nullopt;
    }

    // Reads what is already in the pipes without waiting for descendants that still hold them.
    void drain()
    {
        constexpr int max_rounds = 1024;
        for (int round = 0; round < max_rounds && pipes_open(); ++round) {
            const qsizetype before = out.bytes.size() + err.bytes.size();
            if (pump(0) || out.bytes.size() + err.bytes.size() == before)
                break;
        }
    }

    // Blocks until the child has ended and gives its exit code (-N for signal N).
    int reap()
    {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            return failure_exit_code;
        if (WIFSIGNALED(status))
            return -WTERMSIG(status);
        return WEXITSTATUS(status);
    }

    QString raw_output() const { return decode_utf8_lossy(out.bytes) + decode_utf8_lossy(err.bytes); }
    QString translated_output() const { return decode_text(out.bytes) + decode_text(err.bytes); }

    const pid_t pid;

private:
    static std::optional<int> read_some(Stream &stream)
    {
        char buffer[65536];
        const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
        if (got > 0)
            stream.bytes.append(buffer, got);
        else if (got == 0)
            close_fd(stream.fd);
        else if (errno != EINTR && errno != EAGAIN)
            return errno;
        return std::nullopt;
    }

    Stream out, err;
    int pidfd = -1;
    bool ended = false;
};

int milliseconds_until(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

// The child was left running past its time-out because it may not be killed (it switched to
// other rights): wait for it, with its output, and say so.
CommandResult finish_unstoppable(Child &child, int kill_error, const QString &program)
{
    while (!child.has_ended()) {
        if (child.pump(exit_check_interval_ms * 10))
            break;
    }
    child.drain();
    const int exit_code = child.reap();
    return {timeout_exit_code,
            child.raw_output() + QStringLiteral("\n[timeout]\n") + QStringLiteral("StopError: ")
                + os_error_text(kill_error, program) + QLatin1Char('\n')
                + QStringLiteral("The program could not be stopped and ended by itself with exit code %1.\n")
                      .arg(exit_code)};
}

CommandResult finish_timed_out(Child &child, const QString &program)
{
    if (::kill(child.pid, SIGKILL) != 0)
        return finish_unstoppable(child, errno, program);
    child.reap();
    return {timeout_exit_code, child.raw_output() + QStringLiteral("\n[timeout]\n")};
}

CommandResult supervise(Child &child, int timeout_seconds, const QString &program)
{
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(timeout_seconds, 0));
    while (child.pipes_open() || !child.has_ended()) {
        const int left_ms = milliseconds_until(deadline);
        if (left_ms == 0)
            return finish_timed_out(child, program);
        if (const auto error = child.pump(left_ms)) {
            ::kill(child.pid, SIGKILL);
            child.reap();
            return failure_result({QStringLiteral("ReadError"), *error}, program);
        }
    }
    const int exit_code = child.reap();
    return {exit_code, child.translated_output()};
}

} // namespace

CommandResult run_command(const QStringList &args, int timeout_seconds)
{
    if (args.isEmpty() || args.first().isEmpty())
        return failure_result({QStringLiteral("StartError"), ENOENT}, args.value(0));
    const QString &program = args.first();
    int out_pipe[2], err_pipe[2];
    if (const auto error = make_pipe(out_pipe))
        return failure_result({QStringLiteral("PipeError"), *error}, program);
    if (const auto error = make_pipe(err_pipe)) {
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        return failure_result({QStringLiteral("PipeError"), *error}, program);
    }
    pid_t pid = -1;
    const int spawn_error = spawn(args, out_pipe[1], err_pipe[1], pid);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (spawn_error != 0) {
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        return failure_result({QStringLiteral("StartError"), spawn_error}, program);
    }
    Child child(pid, out_pipe[0], err_pipe[0]);
    return supervise(child, timeout_seconds, program);
}
