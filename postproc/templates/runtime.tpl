# Final forms of the other runtime calls korvex leaves in its output.

# Every differentiated procedure registers its name once, on its first call,
# so that exception reports can name it.
@ call AD_INTRINSIC_SETUP_FUNCTION_ID 2
  if ({1} .eq. 0) call vxsfid({1}, {2})

# The trace of a differentiated assignment: name, value and gradient.
@ call AD_DENSE 3
  write (*, *) 'AD_DENSE ', {1}, ' value ', {2}, ' gradient ', {3}
