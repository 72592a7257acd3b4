// The client program on a display of its own (a virtual X server), where its message
// boxes are real windows that wait for a click: SIGTERM ends the program in order while
// a box is open, and the box goes with it.
#include "tests/client/client_process_util.h"
#include "tests/net/net_test_util.h"
#include "tests/net/starter_data_links.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace client_process;
namespace fs = std::filesystem;

// A virtual X server on a display number it chooses itself (it writes the number to a
// pipe once it is ready), ended with the test.
class Virtual_display {
public:
    Virtual_display() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) program_ = c;
        if (program_.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd_text = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd >= 0) {
                dup2(null_fd, 1);
                dup2(null_fd, 2);
            }
            execl(program_.c_str(), program_.c_str(), "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Virtual_display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool installed() const { return !program_.empty(); }
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    std::string program_;
    pid_t pid_ = -1;
    std::string display_;
};

// The processes the program has started (every thread's), not yet waited for.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child = 0; in >> child;) children.push_back(child);
    }
    return children;
}

bool running(pid_t pid) {
    // A child of the program's that outlives it belongs to init, which waits for it.
    if (kill(pid, 0) != 0) return errno != ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    const size_t close_paren = fields.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < fields.size() && fields[close_paren + 2] != 'Z';
}

// No sound device opens: the program says so in a message box, shown even when it
// starts without its settings dialog. SIGTERM while the box waits for its click ends
// the box and the program, through the whole shutdown.
TEST(MessageBoxProcess, SIGTERMEndsAClientWhoseMessageBoxIsOpen) {
    Virtual_display x;
    if (!x.installed()) GTEST_SKIP() << "Xvfb is not installed: no display for a real message box";
    ASSERT_FALSE(x.display().empty()) << "the virtual X server did not start";
    Program_folder f("message_box");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    Child client;
    client.video_driver = "x11";
    client.start(f, {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=qv_no_such_audio_driver"}, "client.txt");
    ASSERT_TRUE(wait_for_text(client, "DSBase::Init(): ", 120.0)) << client.output();
    // The box is a process of the program's own while it is open.
    std::vector<pid_t> box;
    ASSERT_TRUE(net_test::wait_until([&] { return !(box = children_of(client.pid)).empty(); }, 60000))
        << client.output();
    kill(client.pid, SIGTERM);
    const bool ended = client.wait(60.0);
    for (pid_t p : box)
        if (!ended && running(p)) kill(p, SIGKILL);  // what the old program left behind
    ASSERT_TRUE(ended) << "the program waited for the box's click\n" << client.output();
    EXPECT_TRUE(WIFEXITED(client.status)) << client.output();
    EXPECT_EQ(WEXITSTATUS(client.status), 0) << client.output();
    expect_whole_shutdown(client.output(), f.dir);
    for (pid_t p : box) EXPECT_FALSE(running(p)) << "the box outlived the program";
}

}  // namespace
