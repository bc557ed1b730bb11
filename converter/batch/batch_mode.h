#pragma once

namespace korvane {

// korvane --batch [--dest DIR] [--temp DIR] [--set KEY=VALUE]... PATH...
// Queues the files and folders, runs the queue without a window and reports on the terminal.
// Returns 0 when every job ended "Completed", "Completed (*With Warnings)" or "Skipped".
int RunBatch(int argc, char** argv);

}  // namespace korvane
