// Registers the built control classes with the factory under their names;
// the classes not registered here are still made as placeholders.
#pragma once

void QelRegisterFormControlClasses();
