# Final forms of the intrinsic handler calls AD_INTRINSIC_FIRST_op_T and
# AD_INTRINSIC_FVAL_op_T. The format is described in README.md beside this
# file. Smooth operations are written inline; where an operation is not
# differentiable a cheap test stays inline and the report goes to the
# library routine vxexc<t>, which the "performance" flavour leaves out.
# Every first-derivative form leaves a documented partial at such points
# (runtime/vantrix/README.md lists them).

# --- calls of the library, used where code cannot be put in place -------
@ fallback first
  call vxd_{opl}_{t}({args}, {id}, {flavour})
@ fallback fval
  call vxv_{opl}_{t}({args})

# --- smooth one-operand operations -------------------------------------
@ first sin SDCZ
  {px} = cos({x})
  {r} = sin({x})
@ first cos SDCZ
  {px} = -sin({x})
  {r} = cos({x})
@ first exp SDCZ
  {r} = exp({x})
  {px} = {r}
@ first log SDCZ
  {px} = {k:1}/{x}
  {r} = log({x})
@ first log10 SD
  {px} = {k:1}/({x}*log({k:10}))
  {r} = log10({x})
@ first tan SD
  {r} = tan({x})
  {px} = {k:1} + {r}*{r}
@ first atan SD
  {px} = {k:1}/({k:1} + {x}*{x})
  {r} = atan({x})
@ first sinh SD
  {px} = cosh({x})
  {r} = sinh({x})
@ first cosh SD
  {px} = sinh({x})
  {r} = cosh({x})
@ first tanh SD
  {r} = tanh({x})
  {px} = {k:1} - {r}*{r}

# --- one-operand operations with points of no derivative ---------------
@ first sqrt SDCZ
  {r} = sqrt({x})
  if ({x} .ne. {k:0}) then
    {px} = {k:0.5}/{r}
  else
    {px} = {k:0}
?check:    call vxexc{t}({id}, 'SQRT', {x}, {x}, {flavour})
  end if
@ first sqrt4cabs SD
  {r} = sqrt({x})
  if ({x} .ne. {k:0}) then
    {px} = {k:0.5}/{r}
  else
    {px} = {k:0}
?check:    call vxexc{t}({id}, 'SQRT4CABS', {x}, {x}, {flavour})
  end if
@ first abs SD
  if ({x} .lt. {k:0}) then
    {px} = {k:-1}
  else
    {px} = {k:1}
?check:    if ({x} .eq. {k:0}) call vxexc{t}({id}, 'ABS', {x}, {x}, {flavour})
  end if
  {r} = abs({x})
@ first asin SD
  if (abs({x}) .lt. {k:1}) then
    {px} = {k:1}/sqrt({k:1} - {x}*{x})
  else
    {px} = {k:0}
?check:    call vxexc{t}({id}, 'ASIN', {x}, {x}, {flavour})
  end if
  {r} = asin({x})
@ first acos SD
  if (abs({x}) .lt. {k:1}) then
    {px} = {k:-1}/sqrt({k:1} - {x}*{x})
  else
    {px} = {k:0}
?check:    call vxexc{t}({id}, 'ACOS', {x}, {x}, {flavour})
  end if
  {r} = acos({x})
@ first aint SD
  {px} = {k:0}
  {r} = aint({x})
?check:  if ({r} .eq. {x} .and. {x} .ne. {k:0}) call vxexc{t}({id}, 'AINT', {x}, {x}, {flavour})
@ first anint SD
  {px} = {k:0}
  {r} = anint({x})
?check:  if (abs({x} - aint({x})) .eq. {k:0.5}) call vxexc{t}({id}, 'ANINT', {x}, {x}, {flavour})

# --- two-operand operations ---------------------------------------------
@ first atan2 SD
  if ({x} .ne. {k:0} .or. {y} .gt. {k:0}) then
    {px} = {y}/({x}*{x} + {y}*{y})
    {py} = -{x}/({x}*{x} + {y}*{y})
  else if ({y} .lt. {k:0}) then
    {px} = {k:1}/{y}
    {py} = {k:0}
?check:    call vxexc{t}({id}, 'ATAN2', {x}, {y}, {flavour})
  else
    {px} = {k:0}
    {py} = {k:0}
?check:    call vxexc{t}({id}, 'ATAN2', {x}, {y}, {flavour})
  end if
  {r} = atan2({x}, {y})
@ first dim SD
  if ({x} .gt. {y}) then
    {px} = {k:1}
    {py} = {k:-1}
  else
    {px} = {k:0}
    {py} = {k:0}
?check:    if ({x} .eq. {y}) call vxexc{t}({id}, 'DIM', {x}, {y}, {flavour})
  end if
  {r} = dim({x}, {y})
@ first max SD
  if ({x} .ge. {y}) then
    {px} = {k:1}
    {py} = {k:0}
?check:    if ({x} .eq. {y}) call vxexc{t}({id}, 'MAX', {x}, {y}, {flavour})
  else
    {px} = {k:0}
    {py} = {k:1}
  end if
  {r} = max({x}, {y})
@ first min SD
  if ({x} .le. {y}) then
    {px} = {k:1}
    {py} = {k:0}
?check:    if ({x} .eq. {y}) call vxexc{t}({id}, 'MIN', {x}, {y}, {flavour})
  else
    {px} = {k:0}
    {py} = {k:1}
  end if
  {r} = min({x}, {y})
@ first mod SD
  {px} = {k:1}
  {py} = -aint({x}/{y})
  {r} = mod({x}, {y})
?check:  if ({r} .eq. {k:0} .and. {x} .ne. {k:0}) call vxexc{t}({id}, 'MOD', {x}, {y}, {flavour})
@ first sign SD
  if ({x} .lt. {k:0}) then
    {px} = -sign({k:1}, {y})
  else
    {px} = sign({k:1}, {y})
  end if
  {py} = {k:0}
?check:  if ({x} .eq. {k:0} .or. {y} .eq. {k:0}) call vxexc{t}({id}, 'SIGN', {x}, {y}, {flavour})
  {r} = sign({x}, {y})
@ first dprod S
  {px} = dble({y})
  {py} = dble({x})
  {r} = dprod({x}, {y})

# --- powers: x**y; the unused partial slot holds a constant -------------
@ first ipower SDCZ
  if ({y} .ne. 0) then
    {px} = {y}*{x}**({y} - 1)
  else
    {px} = {k:0}
  end if
  {r} = {x}**{y}
@ first powerbase SD
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {px} = {y}*({r}/{x})
  else if ({y} .eq. {k:1}) then
    {px} = {k:1}
  else
    {px} = {k:0}
?check:    if ({y} .lt. {k:1} .and. {y} .ne. {k:0}) call vxexc{t}({id}, 'POWERBASE', {x}, {y}, {flavour})
  end if
@ first powerbase CZ
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {px} = {y}*({r}/{x})
  else if ({y} .eq. {k:1}) then
    {px} = {k:1}
  else
    {px} = {k:0}
?check:    if ({y} .ne. {k:0}) call vxexc{t}({id}, 'POWERBASE', {x}, {y}, {flavour})
  end if
@ first powerexp SD
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {py} = log({x})*{r}
  else
    {py} = {k:0}
?check:    if ({y} .le. {k:0}) call vxexc{t}({id}, 'POWEREXP', {x}, {y}, {flavour})
  end if
@ first powerexp CZ
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {py} = log({x})*{r}
  else
    {py} = {k:0}
?check:    call vxexc{t}({id}, 'POWEREXP', {x}, {y}, {flavour})
  end if
@ first powerboth SD
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {px} = {y}*({r}/{x})
    {py} = log({x})*{r}
  else
    if ({y} .eq. {k:1}) then
      {px} = {k:1}
    else
      {px} = {k:0}
    end if
    {py} = {k:0}
?check:    if ({y} .lt. {k:1}) call vxexc{t}({id}, 'POWERBOTH', {x}, {y}, {flavour})
  end if
@ first powerboth CZ
  {r} = {x}**{y}
  if ({x} .ne. {k:0}) then
    {px} = {y}*({r}/{x})
    {py} = log({x})*{r}
  else
    if ({y} .eq. {k:1}) then
      {px} = {k:1}
    else
      {px} = {k:0}
    end if
    {py} = {k:0}
?check:    call vxexc{t}({id}, 'POWERBOTH', {x}, {y}, {flavour})
  end if

# --- value forms ----------------------------------------------------------
@ fval sin SDCZ
  {r} = sin({x})
@ fval cos SDCZ
  {r} = cos({x})
@ fval exp SDCZ
  {r} = exp({x})
@ fval log SDCZ
  {r} = log({x})
@ fval sqrt SDCZ
  {r} = sqrt({x})
@ fval sqrt4cabs SD
  {r} = sqrt({x})
@ fval log10 SD
  {r} = log10({x})
@ fval tan SD
  {r} = tan({x})
@ fval atan SD
  {r} = atan({x})
@ fval sinh SD
  {r} = sinh({x})
@ fval cosh SD
  {r} = cosh({x})
@ fval tanh SD
  {r} = tanh({x})
@ fval abs SD
  {r} = abs({x})
@ fval asin SD
  {r} = asin({x})
@ fval acos SD
  {r} = acos({x})
@ fval aint SD
  {r} = aint({x})
@ fval anint SD
  {r} = anint({x})
@ fval atan2 SD
  {r} = atan2({x}, {y})
@ fval dim SD
  {r} = dim({x}, {y})
@ fval max SD
  {r} = max({x}, {y})
@ fval min SD
  {r} = min({x}, {y})
@ fval mod SD
  {r} = mod({x}, {y})
@ fval sign SD
  {r} = sign({x}, {y})
@ fval dprod S
  {r} = dprod({x}, {y})
@ fval ipower SDCZ
  {r} = {x}**{y}
@ fval powerbase SDCZ
  {r} = {x}**{y}
@ fval powerexp SDCZ
  {r} = {x}**{y}
@ fval powerboth SDCZ
  {r} = {x}**{y}
