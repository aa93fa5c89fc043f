#pragma once
// The initial loading's thread: runs one procedure, keeps the message of a
// failure, and reports its end on the main thread through a posting function.

#include <functional>
#include <string>
#include <thread>

class TInitialLoading {
public:
    using TProc = std::function<void()>;

    // Starts the thread at once. OnTerminate runs when Proc has ended (on
    // whatever thread Post runs it: the main window posts it to its loop).
    TInitialLoading(TProc Proc, std::function<void(std::function<void()>)> Post,
                    std::function<void()> OnTerminate);
    // Waits for the thread.
    ~TInitialLoading();
    TInitialLoading(const TInitialLoading&) = delete;
    TInitialLoading& operator=(const TInitialLoading&) = delete;

    // Empty, or the message of what Proc raised; read after the end was reported.
    const std::string& ErrorMessage() const { return FErrorMessage; }
    void WaitFor();

private:
    void Execute();

    TProc FProc;
    std::function<void(std::function<void()>)> FPost;
    std::function<void()> FOnTerminate;
    std::string FErrorMessage;
    std::thread FThread;
};
