// Interrupts during a run: INT, TERM and HUP on POSIX; the console's Ctrl-C,
// Ctrl-Break and close on Windows. Once taken over, an interrupt runs the
// run's clean-up and ends the process as the interrupt would have.
#pragma once

// Undoes what a run did so far. in_handler: called from a POSIX signal
// handler, where only async-signal-safe work is allowed, or from the Windows
// control handler's thread, while the run's read may still hold the input.
typedef void (*CleanUp)(bool in_handler);

// Takes over the interrupts for the rest of the run: each one calls clean_up,
// then ends the process. A POSIX signal ignored when the program started
// stays ignored (nohup), and a file-size limit is a write error, not a silent
// end of the process.
void interrupts_take_over(CleanUp clean_up);
// Holds the interrupts back, or lets them through again; held back, one that
// comes waits. Around the creation of a file and the noting of its name, so
// that an interrupt finds either no file or one it removes.
void interrupts_hold(bool hold);
// Ends the run as an interrupt does if one came that the run has not yet
// stopped for. On Windows the handler only notes one that comes while the run
// works (it ends a read that waits at once); on POSIX every interrupt ends
// the process when it comes, and this does nothing.
void stop_if_interrupted();
