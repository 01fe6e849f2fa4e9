// The device tool's tables of commands and create steps, filled by static registrars.
#include "command.h"

namespace devicetool {
namespace {

std::vector<Command>& CommandTable()
{
    static std::vector<Command> commands;
    return commands;
}

std::vector<CreateStep>& StepTable()
{
    static std::vector<CreateStep> steps;
    return steps;
}

}  // namespace

void Register(Command command) { CommandTable().push_back(std::move(command)); }
const std::vector<Command>& Commands() { return CommandTable(); }

void RegisterCreateStep(CreateStep step) { StepTable().push_back(std::move(step)); }
const std::vector<CreateStep>& CreateSteps() { return StepTable(); }

}  // namespace devicetool
