#!/bin/sh
# Writes a config of N hosts (default 10000, about 70,000 lines, 1.2 MB) to standard output, for timing
# config_roundtrip against `ssh -G -F FILE h5000`.
n=${1:-10000}
awk -v n="$n" 'BEGIN {
  print "# generated test configuration"
  print "ServerAliveInterval 30"
  print "AddKeysToAgent yes"
  for (i = 0; i < n; i++) {
    print ""
    printf "Host h%d h%d.example.com\n", i, i
    printf "    HostName 10.%d.%d.%d\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256
    printf "    User user%d\n", i % 97
    printf "    Port %d\n", 2000 + i % 1000
    printf "    IdentityFile ~/.ssh/id_%d\n", i % 13
    print "    ForwardAgent no"
  }
}'
