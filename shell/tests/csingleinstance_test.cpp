/*
 * Tests the single-instance guard. A second guard on the same lock file fails to acquire, so it
 * signals the first, which then emits restoreRequested once the event loop runs. A guard on a
 * different lock file gets its own server name and acquires on its own. A lock held by a process
 * killed with SIGKILL does not block the next start.
 */
#include "shell/csingleinstance.h"

#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The application is built once and never deleted, so every test in the process shares it. argc
// and argv are static because QCoreApplication keeps references to them for its whole life.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

TEST(SingleInstance, ALaterStartAsksTheFirstToTheFront) {
    App();
    testsupport::TempDir dir;
    CSingleInstance first(dir / "K4200.lock", "Main Window");
    ASSERT_TRUE(first.Acquire());
    int requests = 0;
    QObject::connect(&first, &CSingleInstance::restoreRequested, [&] { ++requests; });

    CSingleInstance second(dir / "K4200.lock", "Main Window");
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskFirstToFront());
    QElapsedTimer waited;
    waited.start();
    while (requests == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(requests, 1);

    // Another instance (another lock file) is no concern of this one.
    CSingleInstance other(dir / "other.lock", "Main Window");
    EXPECT_NE(other.ServerName(), first.ServerName());
    EXPECT_TRUE(other.Acquire());
}

TEST(SingleInstance, AKilledFirstStartBlocksNothing) {
    App();
    testsupport::TempDir dir;
    const std::string lock = dir / "K4200.lock";
    // The pipe makes the parent wait until the child really holds the lock before a later start
    // tries to acquire it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first start, holding the lock as CSingleInstance does, until it is killed.
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    {
        CSingleInstance later(lock, "Main Window");
        EXPECT_FALSE(later.Acquire());
    }
    // SIGKILL gives the child no chance to clean up. The flock lock ends only because the kernel
    // closes the child's descriptor, and waitpid makes sure that has happened before the next
    // Acquire.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CSingleInstance next(lock, "Main Window");
    EXPECT_TRUE(next.Acquire());
}

}  // namespace
