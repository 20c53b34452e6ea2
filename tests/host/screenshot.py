# A screenshot's pixels for the show window scripts: any picture ImageMagick reads, as its width,
# height and packed 8-bit RGB rows (through a binary PPM).
import subprocess


def load(path):
    ppm = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maximum, then packed RGB.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not ppm[end:end + 1].isspace(): end += 1
        fields.append(ppm[pos:end]); pos = end
    return int(fields[1]), int(fields[2]), ppm[pos + 1:]
