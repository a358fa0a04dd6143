"""Files travel between the strong format's module (through age_tool) and
Debian's age program, both ways, at the chunk edges, with a passphrase that
has letters outside ASCII, and in the armored form; and for public keys,
with keys age-keygen makes and keys the module makes.
    python3 age_interop.py AGE_TOOL WORK_DIR"""
import os
import shutil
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



# Public keys (X25519).
def run(*command, **options):
    return subprocess.run(list(command), capture_output=True, **options)


def keygen(name):
    if os.path.exists(path(name)):
        os.remove(path(name))
    made = run("age-keygen", "-o", path(name))
    if made.returncode != 0:
        sys.exit("age-keygen failed: " + made.stderr.decode())
    return run("age-keygen", "-y", path(name)).stdout.decode().strip()


def age_r_writes_module_reads(size, recipients, identities, armor=False):
    label = "age%s -r (%d keys), %d bytes, module opens" % (" -a" if armor else "",
                                                          len(recipients), size)
    plain = plain_of(size)
    command = ["age"] + (["-a"] if armor else [])
    for recipient in recipients:
        command += ["-r", recipient]
    made = run(*command, input=plain)
    if made.returncode != 0:
        return check(label, False, "age failed: " + made.stderr.decode())
    opened = run(tool, "open-with", identities, input=made.stdout)
    check(label, opened.returncode == 0 and opened.stdout == plain, opened.stderr.decode())


def module_seals_age_reads(size, recipients, identity_files, armor=False):
    label = "module seals%s for %d keys, %d bytes, age -d -i opens" % (
        " armored" if armor else "", len(recipients), size)
    plain = plain_of(size)
    sealed = run(tool, *(["-a"] if armor else []), "seal-to", *recipients, input=plain)
    if sealed.returncode != 0:
        return check(label, False, sealed.stderr.decode())
    if armor and not sealed.stdout.startswith(b"-----BEGIN AGE ENCRYPTED FILE-----\n"):
        return check(label, False, "not armored")
    for identities in identity_files:
        opened = run("age", "-d", "-i", identities, input=sealed.stdout)
        check(label + " with " + os.path.basename(identities),
              opened.returncode == 0 and opened.stdout == plain, opened.stderr.decode())


first, second = keygen("first.key"), keygen("second.key")
stranger = keygen("stranger.key")
# The module's recipient of a key age-keygen made is age-keygen's.
derived = run(tool, "recipient", path("first.key"))
check("recipient of an age-keygen key = age-keygen -y",
      derived.returncode == 0 and derived.stdout.decode().strip() == first,
      derived.stdout.decode() + derived.stderr.decode())
# A key the module made: age-keygen -y reads it and gives the module's
# recipient of it.
made = run(tool, "keygen")
with open(path("module.key"), "wb") as f:
    f.write(made.stdout)
ours = run(tool, "recipient", path("module.key")).stdout.decode().strip()
theirs = run("age-keygen", "-y", path("module.key"))
check("module keygen, age-keygen -y agrees",
      made.returncode == 0 and theirs.returncode == 0 and ours.startswith("age1") and
      theirs.stdout.decode().strip() == ours, made.stderr.decode() + theirs.stderr.decode())
for size in [0, 65536, 65537]:
    age_r_writes_module_reads(size, [first], path("first.key"))
age_r_writes_module_reads(1000, [stranger, second, first], path("first.key"))
age_r_writes_module_reads(70000, [first], path("first.key"), armor=True)
module_seals_age_reads(0, [first], [path("first.key")])
module_seals_age_reads(131073, [first], [path("first.key")])
module_seals_age_reads(70000, [first, ours], [path("first.key"), path("module.key")])
module_seals_age_reads(100, [first], [path("first.key")], armor=True)
module_seals_age_reads(65536 * 2 + 7, [second, ours], [path("module.key")], armor=True)
# age refuses with a key the file was not made for; the module says so too.
sealed = run(tool, "seal-to", first, input=b"x")
refused = run("age", "-d", "-i", path("stranger.key"), input=sealed.stdout)
opened = run(tool, "open-with", path("stranger.key"), input=sealed.stdout)
check("a stranger's key opens nothing, for age and the module",
      refused.returncode != 0 and opened.returncode == 2 and opened.stdout == b"",
      opened.stderr.decode())
# The passphrase's armor as written, for age -d.
label = "module seals armored with a passphrase, age -d opens"
plain = plain_of(5000)
sealed = run(tool, "-a", "seal", "armor passphrase", "10", input=plain)
with open(path("armored.age"), "wb") as f:
    f.write(sealed.stdout)
if os.path.exists(path("opened")):
    os.remove(path("opened"))
status, shown = age_decrypt(path("armored.age"), path("opened"), "armor passphrase")
check(label, status == 0 and open(path("opened"), "rb").read() == plain, shown)
# A random source that fails is an error, never a weaker key.
if shutil.which("strace"):
    inject = ["strace", "-f", "-o", os.devnull, "-e", "trace=getrandom",
              "-e", "inject=getrandom:error=EIO"]
    for mode, arguments in [("keygen", []), ("seal-to", [first])]:
        failed = run(*inject, tool, mode, *arguments, input=b"secret")
        check("%s with a failing random source fails" % mode,
              failed.returncode == 1 and failed.stdout == b"" and
              b"random source failed" in failed.stderr, failed.stderr.decode())

if failures:
    sys.exit("\n".join(failures))
