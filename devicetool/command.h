// Commands of the device tool. Each command file registers its commands with a static
// Registrar; main() dispatches on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace devicetool {

struct Command {
    std::string name;     // first word on the command line, e.g. "registry"
    std::string usage;    // one line for --help, e.g. "registry get HIVE\\KEY VALUE"
    std::string summary;  // what it does
    // args excludes the command name. Returns the process exit code: 0 success,
    // 1 failure of the operation, 2 wrong usage.
    std::function<int(const std::vector<std::string>& args)> run;
    // Every form and option, one per line, for COMMAND --help; empty when the usage line
    // says it all.
    std::string details = {};
};

void Register(Command command);
const std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(Command command) { Register(std::move(command)); }
};

// Steps that `create` runs, in registration order, to seed a new device (registry defaults,
// sample contacts, sound files...). Each answers false with a message on failure.
struct CreateStep {
    std::string name;
    std::function<bool(std::string* error)> run;
};
void RegisterCreateStep(CreateStep step);
const std::vector<CreateStep>& CreateSteps();

struct CreateStepRegistrar {
    explicit CreateStepRegistrar(CreateStep step) { RegisterCreateStep(std::move(step)); }
};

}  // namespace devicetool
