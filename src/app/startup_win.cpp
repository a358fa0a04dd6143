// The MinGW start-up expands wildcards in the arguments unless told not to:
// "*" and "?" in a file name are ordinary characters to this program.
extern "C" {
int _dowildcard = 0;
}
