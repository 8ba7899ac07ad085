// The velm commands. Each takes the arguments after its own name and returns the exit code:
// 0 success, 1 an invalid scan, 2 a file that cannot be opened or written, or wrong arguments.
#pragma once

constexpr int EXIT_OK = 0;
constexpr int EXIT_INVALID = 1;
constexpr int EXIT_TROUBLE = 2;

int runCheck(int argc, char** argv);
int runInfo(int argc, char** argv);
int runRender(int argc, char** argv);
int runThumbnail(int argc, char** argv);
int runDemo(int argc, char** argv);
// In the tiles program, velm-tiles; velm itself runs that program in its place.
int runTiles(int argc, char** argv);
int runTilesProgram(int argc, char** argv);
int runHoles(int argc, char** argv);
int runMidi(int argc, char** argv);
int runIndex(int argc, char** argv);
