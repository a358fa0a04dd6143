#include "code_page.h"

unsigned refused_code_page() {
    return 0;
}
