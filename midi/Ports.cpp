/*
 * Forwards port listing and opening to the back end that LoadBackend returns, asking for it on
 * each call instead of keeping the pointer. A null result reaches the caller in two ways: the
 * listing functions return a PortListing with no ports and the reason in moduleProblem, while the
 * opening paths throw SendError with Failure::OpenFailed.
 */
#include "midi/Ports.h"

#include "midi/Backend.h"

namespace vantreo::midi {

PortListing ListOutputPorts(const std::string& clientName) {
    std::string problem;
    Backend* backend = LoadBackend(&problem);
    if (!backend) {
        PortListing none;
        none.moduleProblem = problem;
        return none;
    }
    return backend->ListOutputPorts(clientName);
}

PortListing ListInputPorts(const std::string& clientName) {
    std::string problem;
    Backend* backend = LoadBackend(&problem);
    if (!backend) {
        PortListing none;
        none.moduleProblem = problem;
        return none;
    }
    return backend->ListInputPorts(clientName);
}

std::unique_ptr<MidiInput> OpenInputPort(const PortId& port, InputFn onMessage, const std::string& clientName) {
    std::string problem;
    Backend* backend = LoadBackend(&problem);
    if (!backend) throw SendError(Failure::OpenFailed, problem);
    return backend->OpenInput(port, clientName, std::move(onMessage));
}

OutputFactory PortOutputFactory(PortChoice choice, std::string clientName) {
    // The lambda holds copies, so it can outlive the caller's variables. The module is loaded when
    // the factory is called, not when it is made.
    return [choice, clientName]() -> std::unique_ptr<MidiOutput> {
        // Tested before LoadBackend, so an unset choice fails without loading the module.
        if (choice.kind == PortChoice::None) throw SendError(Failure::OpenFailed, "no port is chosen");
        std::string problem;
        Backend* backend = LoadBackend(&problem);
        if (!backend) throw SendError(Failure::OpenFailed, problem);
        return backend->Open(choice, clientName);
    };
}

SenderTiming TimingFor(const PortChoice& choice, std::chrono::milliseconds pause) {
    SenderTiming t;
    t.pause = pause;
    // None and Named both give false.
    t.keepOpen = choice.kind == PortChoice::Virtual;
    return t;
}

}  // namespace vantreo::midi
