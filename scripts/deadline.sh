# Sourced by the scripts that wait for another process (headless.sh,
# measure-product.sh). Their limits are kept by the clock, never by counting
# the passes of a wait: a limit of N s is N s however long each pass takes on
# a busy machine. The clock is the time since boot (/proc/uptime, in
# hundredths of a second), which no setting of the wall clock moves; reading
# it starts no process.

# Sets the variable named NAME to the time SECONDS from now.
deadline_in() {  # SECONDS NAME
  local up
  read -r up _ </proc/uptime
  printf -v "$2" '%d' $((10#${up/./} + $1 * 100))
}

# True until the time DEADLINE (from deadline_in) has come.
before() {  # DEADLINE
  local up
  read -r up _ </proc/uptime
  ((10#${up/./} < $1))
}
