# The state a show window script saved at exit (--save-state): its parameter values and its
# motion text, read from the .vstpreset's XML as text.
import re
import sys


def load(path):
    return open(path, "rb").read().decode("latin-1")


def value(data, name):
    """The saved value of parameter id name; ends the script when the state has none."""
    m = re.search(r'id="%s" value="([^"]*)"' % name, data)
    if not m:
        sys.exit(f"no {name} in the state")
    return float(m.group(1))


def motion(data):
    """The saved motion text; ends the script when the state has none."""
    m = re.search(r'motion="([^"]*)"', data)
    if not m:
        sys.exit("no motion in the state")
    return m.group(1)
