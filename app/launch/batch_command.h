#pragma once

#include <cstdio>
#include <memory>

#include "app/launch/command_line.h"

class QVAppExportServices;

// `--batch RECIPE [--output DIR] FILE|FOLDER ...`: the files and folder trees through one
// recipe and the job queue, one line per job on `out`, alerts on `err`. 0 when every file
// made a job and every job wrote its file, else 1.
int runBatchCommand(const CommandLine& command,
                    const std::shared_ptr<QVAppExportServices>& services, std::FILE* out,
                    std::FILE* err);
