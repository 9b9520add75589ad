#pragma once

// The program put together: the parts of the later folders that the main page, its menus and the
// room board reach are registered with them here, once at program start (src/main.cpp), so that a
// test can put the program together the same way.

// Connects every folder's forms, menu openers, unit-menu actions and prints to the page; the shell's
// user log print is handed the reports library's. Safe to call again (it registers the same parts).
void RegisterProgramParts();
