"""Elementary functions from IEEE basic operations only.

The platform's libm may differ in the last bit between systems; these do not, so the generated
tables are identical wherever the generator runs. Accuracy is a few ulp, far more than the model
data needs.
"""

import math

_LN2_HI = 6.93147180369123816490e-01  # ln 2 split so that k·_LN2_HI is exact for |k| < 2^20
_LN2_LO = 1.90821492927058770002e-10
_INV_LN2 = 1.44269504088896338700e+00
PI = 3.141592653589793
SQRT_HALF = 0.7071067811865476


# 1/n! for the exponential's Taylor series, and (−1)^n/(2n+1)! for the sine's.
_EXP_TERMS = [1.0]
for _n in range(1, 16):
    _EXP_TERMS.append(_EXP_TERMS[-1] / _n)
_EXP_TERMS.reverse()
_SIN_TERMS = [1.0]
for _n in range(1, 13):
    _SIN_TERMS.append(-_SIN_TERMS[-1] / ((2 * _n) * (2 * _n + 1)))
_SIN_TERMS.reverse()


def exp(x):
    if x != x:
        return x
    if x > 709.0:
        return math.inf
    if x < -745.0:
        return 0.0
    k = int(math.floor(x * _INV_LN2 + 0.5))
    r = (x - k * _LN2_HI) - k * _LN2_LO
    total = 0.0
    for c in _EXP_TERMS:
        total = total * r + c
    return math.ldexp(total, k)


def log(x):
    if x <= 0.0:
        raise ValueError("log of a non-positive value")
    m, e = math.frexp(x)
    if m < SQRT_HALF:
        m *= 2.0
        e -= 1
    s = (m - 1.0) / (m + 1.0)
    s2 = s * s
    total = 0.0
    for n in range(31, 0, -2):
        total = total * s2 + 1.0 / n
    return 2.0 * s * total + (e * _LN2_HI + e * _LN2_LO)


def sinh(x):
    a = abs(x)
    if a < 0.5:
        a2 = a * a
        term = a
        total = a
        for n in range(1, 12):
            term = term * a2 / ((2 * n) * (2 * n + 1))
            total += term
        value = total
    else:
        ea = exp(a)
        value = 0.5 * (ea - 1.0 / ea)
    return -value if x < 0 else value


def cosh(x):
    ea = exp(abs(x))
    return 0.5 * (ea + 1.0 / ea)


def tanh(x):
    a = abs(x)
    if a < 0.5:
        s = sinh(a)
        value = s / math.sqrt(1.0 + s * s)
    elif a > 40.0:
        value = 1.0
    else:
        value = 1.0 - 2.0 / (exp(2.0 * a) + 1.0)
    return -value if x < 0 else value


def asinh(x):
    a = abs(x)
    if a < 0.125:
        a2 = a * a
        total = 0.0
        coefficient = 1.0
        power = a
        for n in range(0, 14):
            total += coefficient * power / (2 * n + 1)
            coefficient *= -(2 * n + 1) / (2 * n + 2)
            power *= a2
        value = total
    else:
        value = log(a + math.sqrt(a * a + 1.0))
    return -value if x < 0 else value


def atanh(x):
    return 0.5 * log((1.0 + x) / (1.0 - x))


def sin(x):
    two_pi = 2.0 * PI
    r = x - two_pi * math.floor(x / two_pi + 0.5)  # −π..π
    if r > 0.5 * PI:
        r = PI - r
    elif r < -0.5 * PI:
        r = -PI - r
    r2 = r * r
    total = 0.0
    for c in _SIN_TERMS:
        total = total * r2 + c
    return total * r


def cos(x):
    return sin(x + 0.5 * PI)


def asin(x):
    # Newton on sin(y) = x from a good start; |x| < 1.
    y = x
    for _ in range(60):
        step = (sin(y) - x) / cos(y)
        y -= step
        if abs(step) < 1e-17:
            break
    return y


def pow(x, p):
    if x == 0.0:
        return 0.0
    return exp(p * log(x))


def bisect(f, lo, hi, iterations=200):
    """Root of an increasing or decreasing f on [lo, hi] with f(lo) and f(hi) of opposite signs."""
    flo = f(lo)
    for _ in range(iterations):
        mid = 0.5 * (lo + hi)
        if mid == lo or mid == hi:
            break
        fm = f(mid)
        if (fm < 0.0) == (flo < 0.0):
            lo, flo = mid, fm
        else:
            hi = mid
    return 0.5 * (lo + hi)
