#pragma once
// How the install reports progress and errors and learns of a cancel. Every caller may run without one.

#include <string>

class IProcessNotify {
public:
    enum Answer { kDone = 0, kIgnore = 1, kAbort = 2, kRetry = 3 };

    virtual ~IProcessNotify() = default;
    virtual void BeginProgress(int total) = 0;
    virtual void EndInstall(bool success) = 0;
    virtual void StepProgress(int count) = 0;
    // Asks the user: kRetry, kIgnore or kAbort; a fatal error answers kAbort.
    virtual int ReportError(const std::string& text, bool fatal) = 0;
    virtual void SetStatusText(const std::string&) {}
    virtual void SetDescriptionText(const std::string&) {}
    virtual void BeginFinishing() {}
    virtual void PumpMessages() {}
    virtual bool IsCancelled() { return false; }
};
