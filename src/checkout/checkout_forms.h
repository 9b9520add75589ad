#pragma once

// The check-out forms reached from the main menu and the room board; the program calls this once at
// start, before any session runs.
void RegisterCheckOutForms();
