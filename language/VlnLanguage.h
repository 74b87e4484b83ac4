// The language's start-up: one explicit call that installs everything the
// engine reaches the language through (the class registry and its lookups,
// the variables store, the external-call table, and the coder and solver
// once they exist), so that a program that links the language but never
// starts it keeps the engine's plain stand-ins.  No static constructor does
// any of this.
#pragma once

// Call once at start-up, before any session is created.
void VlnStartLanguage();
// Undoes VlnStartLanguage; call after the last session has ended.
void VlnEndLanguage();
