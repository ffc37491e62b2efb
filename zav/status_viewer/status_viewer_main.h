#pragma once

// Entry of the zav process: the status viewer and, once the menu page starts
// it, the logger engine.
int main(int argc, char* argv[]);
