"""Runs Debian's age program once through a pseudo-terminal, for the tests
that drive the whole program beside it; the status is age's.
    python3 age_run.py encrypt|armor|decrypt IN OUT PASSPHRASE"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from age_program import age_decrypt, age_encrypt  # noqa: E402

how, source, target, passphrase = sys.argv[1:5]
if how == "decrypt":
    status, shown = age_decrypt(source, target, passphrase)
else:
    status, shown = age_encrypt(source, target, passphrase, armor=how == "armor")
if status != 0:
    sys.stderr.write(shown)
sys.exit(status)
