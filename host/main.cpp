#include "machine/machine.h"
#include "shell/patch.h"

int main() {
    zm::Machine machine;
    return machine.run(zebfix_main).value_or(0);
}
