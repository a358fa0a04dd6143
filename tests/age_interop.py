"""Files travel between the strong format's module (through age_tool) and
Debian's age program, both ways, at the chunk edges, with a passphrase that
has letters outside ASCII, and in the armored form.
    python3 age_interop.py AGE_TOOL WORK_DIR"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from age_program import age_decrypt, age_encrypt  # noqa: E402

tool, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
failures = []


def plain_of(size):
    return os.urandom(size)


def path(name):
    return os.path.join(work, name)


def check(label, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + label)
    if not condition:
        failures.append(label + ": " + detail)


def age_writes_module_reads(size, passphrase, armor=False):
    label = "age -p%s, %d bytes, module opens" % (" -a" if armor else "", size)
    plain = plain_of(size)
    with open(path("plain"), "wb") as f:
        f.write(plain)
    status, shown = age_encrypt(path("plain"), path("sealed"), passphrase, armor)
    if status != 0:
        return check(label, False, "age failed: " + shown)
    with open(path("sealed"), "rb") as f:
        run = subprocess.run([tool, "open", passphrase], stdin=f, capture_output=True)
    check(label, run.returncode == 0 and run.stdout == plain, run.stderr.decode())


def module_writes_age_reads(size, passphrase, work_factor):
    label = "module seals at 2^%d, %d bytes, age -d opens" % (work_factor, size)
    plain = plain_of(size)
    run = subprocess.run([tool, "seal", passphrase, str(work_factor)], input=plain,
                         capture_output=True)
    if run.returncode != 0:
        return check(label, False, run.stderr.decode())
    with open(path("sealed"), "wb") as f:
        f.write(run.stdout)
    if os.path.exists(path("opened")):
        os.remove(path("opened"))
    status, shown = age_decrypt(path("sealed"), path("opened"), passphrase)
    # age makes its output at the first byte it writes: none for an empty file.
    opened = open(path("opened"), "rb").read() if os.path.exists(path("opened")) else b""
    check(label, status == 0 and opened == plain, shown)


UNICODE = "p\u00e4ss w\u00f6rd \u03a9\u03bc\u03ad\u03b3\u03b1"
EDGES = [0, 1, 65535, 65536, 65537, 131072, 3 * 1024 * 1024 + 5]

# age always writes at 2^18: three files, each opened once.
age_writes_module_reads(0, "interop passphrase")
age_writes_module_reads(65537, UNICODE)
age_writes_module_reads(100000, "armored passphrase", armor=True)
# The module's own files at the work factor it writes, once; at a small one
# for the edges, which age reads as any other.
module_writes_age_reads(131072 + 3, UNICODE, 18)
for size in EDGES:
    module_writes_age_reads(size, "edge passphrase", 10)

if failures:
    sys.exit("\n".join(failures))
