// The Windows file layer marks each read of the input: an interrupt that
// comes while the read waits ends the run at once, and the run goes on after
// the read only if none did. One that came before the read ends the run here.
#pragma once

void read_wait_begins();
void read_wait_ends();
