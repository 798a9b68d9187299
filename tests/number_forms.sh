#!/usr/bin/env bash
# Prints a dump of every form of number the scans tell apart: short ones of every length and
# sign, leading zeros, ones exactly halfway between two six-digit roundings, exponents, long
# digit runs, glued numbers and a number then a name, then a fault. For the checks that hold one
# build of the program to another.
printf 'Forms 8\n'
printf '0 -0 +0 .5 5.\n12.794287 -0.503911 42 -7 0.000001\n'
printf '0.1234565 0.12345650 123456.5 -999999.5 99999.95\n'
printf '1e5 -2.5E-3 1.5e+300 4.9e-324 1e-400\n'
printf '123456789012345678 0.000000000123456789 1234567.1234567 -00000012.5 0.0\n'
printf '1.5-2.5 3 4\t5\r\n6 7 8 9 10\n1 2 3 4 5\n'
printf 'Next 1 1 2 3 4 5.5Name 1 0 0 0 0 0\n'
printf 'Cut 2 1 2 3 4 5 6 x\n'
