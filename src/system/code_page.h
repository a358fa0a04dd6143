// A key given or typed as text becomes the bytes of a code page (Windows):
// exactly, or not at all. A letter the page lacks would otherwise become '?'
// or a look-alike, and two different keys the same bytes. Elsewhere keys are
// bytes already, and no code page refuses one.
#pragma once

// The code page that refused the last key line or key argument; 0 when none
// did.
unsigned refused_code_page();
