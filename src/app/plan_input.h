// The look at an input while its plan is made.
#pragma once

#include "plan.h"

// Opens the input and reads its first bytes, enough to tell whether it begins
// as an age file does (*age_stream). False, with what was found and why in
// the plan, when it cannot be read.
bool look_at_beginning(FilePlan *plan, bool *age_stream);
// Opens the input, unless it is open, and reads and judges its header as an
// age file's, before any passphrase is asked: what is found, and why, goes
// into the plan, and a file made for public keys needs secret keys.
void judge_header(FilePlan *plan);
