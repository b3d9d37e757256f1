// param.dat and score.dat in the current directory.
#pragma once

#include "machine/MachineFwd.h"
#include "records/RunRecords.h"

namespace frontend {

// Reads the ReturnRecord the main game left in param.dat; an unreadable or empty file
// sets stopRequested.
void readRunParams(machine::DosServices& dos, records::RunParams& params);
// Reads up to 55 bytes of score.dat over the table; a failure leaves it unchanged.
void readScoreTable(machine::DosServices& dos, records::ScoreTable& table);
// Replace the files; a failure keeps the old file and is otherwise ignored.
void writeRunParams(machine::DosServices& dos, const records::RunParams& params);
void writeScoreTable(machine::DosServices& dos, const records::ScoreTable& table);

}  // namespace frontend
