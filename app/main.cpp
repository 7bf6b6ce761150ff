/*
 * Hands the command line to ProgramEntry::Main and returns its result.
 */
#include "app/ProgramEntry.h"

int main(int argc, char** argv) { return quillmere::app::ProgramEntry::Main(argc, argv); }
