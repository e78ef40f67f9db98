// An argument that names an event pump by reference or by name, or none.
//
//   kzcoro::postAndSuspend(request, "KZViewerControl", replyPump, "reply");
//
// A name finds the registered pump, creating a KZEventStream of that name when
// there is none.
#pragma once

#include <string>

class KZEventPump;

class KZEventPumpOrPumpName
{
public:
    KZEventPumpOrPumpName() = default;
    KZEventPumpOrPumpName(KZEventPump& pump) : mPump(&pump) {}
    KZEventPumpOrPumpName(const std::string& name);
    KZEventPumpOrPumpName(const char* name) : KZEventPumpOrPumpName(std::string(name)) {}

    explicit operator bool() const { return mPump != nullptr; }
    // Only when it refers to a pump.
    KZEventPump& getPump() const { return *mPump; }
    KZEventPump* operator->() const { return mPump; }

private:
    KZEventPump* mPump = nullptr;
};
