# Final forms of the sparse gradient operations AD_SPARSE_op: each becomes
# the call of the sparse library routine of the same name, with the same
# arguments; the quiet flavour calls tsl_op, the verbose flavour tslv_op,
# which also gathers statistics. A name ending in # stands for the number of
# terms of a linear combination.

@ sparse sspzro quiet
  call tsl_{op}({args})
@ sparse sspcp quiet
  call tsl_{op}({args})
@ sparse sspg# quiet
  call tsl_{op}({args})
@ sparse dspzro quiet
  call tsl_{op}({args})
@ sparse dspcp quiet
  call tsl_{op}({args})
@ sparse dspg# quiet
  call tsl_{op}({args})
@ sparse cspzro quiet
  call tsl_{op}({args})
@ sparse cspcp quiet
  call tsl_{op}({args})
@ sparse cspg# quiet
  call tsl_{op}({args})
@ sparse zspzro quiet
  call tsl_{op}({args})
@ sparse zspcp quiet
  call tsl_{op}({args})
@ sparse zspg# quiet
  call tsl_{op}({args})
@ sparse cspim quiet
  call tsl_{op}({args})
@ sparse zspim quiet
  call tsl_{op}({args})
@ sparse cspcj quiet
  call tsl_{op}({args})
@ sparse zspcj quiet
  call tsl_{op}({args})
@ sparse ssp2c quiet
  call tsl_{op}({args})
@ sparse dsp2c quiet
  call tsl_{op}({args})
@ sparse ssp2z quiet
  call tsl_{op}({args})
@ sparse dsp2z quiet
  call tsl_{op}({args})
@ sparse csp2s quiet
  call tsl_{op}({args})
@ sparse zsp2s quiet
  call tsl_{op}({args})
@ sparse dsp2s quiet
  call tsl_{op}({args})
@ sparse ssp2d quiet
  call tsl_{op}({args})
@ sparse csp2d quiet
  call tsl_{op}({args})
@ sparse zsp2d quiet
  call tsl_{op}({args})

@ sparse sspzro verbose
  call tslv_{op}({args})
@ sparse sspcp verbose
  call tslv_{op}({args})
@ sparse sspg# verbose
  call tslv_{op}({args})
@ sparse dspzro verbose
  call tslv_{op}({args})
@ sparse dspcp verbose
  call tslv_{op}({args})
@ sparse dspg# verbose
  call tslv_{op}({args})
@ sparse cspzro verbose
  call tslv_{op}({args})
@ sparse cspcp verbose
  call tslv_{op}({args})
@ sparse cspg# verbose
  call tslv_{op}({args})
@ sparse zspzro verbose
  call tslv_{op}({args})
@ sparse zspcp verbose
  call tslv_{op}({args})
@ sparse zspg# verbose
  call tslv_{op}({args})
@ sparse cspim verbose
  call tslv_{op}({args})
@ sparse zspim verbose
  call tslv_{op}({args})
@ sparse cspcj verbose
  call tslv_{op}({args})
@ sparse zspcj verbose
  call tslv_{op}({args})
@ sparse ssp2c verbose
  call tslv_{op}({args})
@ sparse dsp2c verbose
  call tslv_{op}({args})
@ sparse ssp2z verbose
  call tslv_{op}({args})
@ sparse dsp2z verbose
  call tslv_{op}({args})
@ sparse csp2s verbose
  call tslv_{op}({args})
@ sparse zsp2s verbose
  call tslv_{op}({args})
@ sparse dsp2s verbose
  call tslv_{op}({args})
@ sparse ssp2d verbose
  call tslv_{op}({args})
@ sparse csp2d verbose
  call tslv_{op}({args})
@ sparse zsp2d verbose
  call tslv_{op}({args})
