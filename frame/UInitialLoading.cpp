/*
 * Runs a loading procedure on its own thread, turns whatever it throws into an error text, and
 * then hands the termination callback to the caller's posting function. The destructor waits for
 * the thread, which uses this object until it ends.
 */
#include "frame/UInitialLoading.h"

#include <exception>

TInitialLoading::TInitialLoading(TProc Proc, std::function<void(std::function<void()>)> Post,
                                 std::function<void()> OnTerminate)
    : FProc(std::move(Proc)), FPost(std::move(Post)), FOnTerminate(std::move(OnTerminate)) {
    // Started last, once the callables that Execute reads are set.
    FThread = std::thread([this] { Execute(); });
}

TInitialLoading::~TInitialLoading() {
    WaitFor();
}

void TInitialLoading::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

void TInitialLoading::Execute() {
    FErrorMessage.clear();
    // An exception leaving a thread's function would end the program through std::terminate.
    try {
        if (FProc)
            FProc();
    } catch (const std::exception& e) {
        FErrorMessage = e.what();
        if (FErrorMessage.empty())
            FErrorMessage = "The initial loading failed";
    } catch (...) {
        FErrorMessage = "The initial loading failed";
    }
    if (FPost && FOnTerminate)
        FPost(FOnTerminate);
}
