C     The Jacobian of the Broyden tridiagonal function of 100 variables,
C     computed through Tessaline with the calls that sparse derivative
C     code makes, must equal the Jacobian written out by hand.
#ifdef HANDLE64
#define HANDLE integer*8
#else
#define HANDLE integer
#endif
      program tridia
      integer n
      parameter (n = 100)
      double precision x(n), f(n), jac(n, n), row(n), val(3)
      double precision t1, xm, xp, mone, mtwo, half
      HANDLE g_x(n), g_f(n), g_t1, g_xm, g_xp, g_cp, none
      integer i, j, nnz, nerr, idx(3), want
      parameter (none = -1)
      logical bad

      mone = -1d0
      mtwo = -2d0
      half = 0.5d0
      g_t1 = 0
      g_cp = 0
      do 10 i = 1, n
         x(i) = dble(i) / dble(n + 1)
         g_x(i) = 0
         g_f(i) = 0
         call tsl_seed(g_x(i), i)
 10   continue

C     f(i) = (3 - 2 x(i)) x(i) - x(i-1) - 2 x(i+1) + 1, x(0) = x(n+1) = 0,
C     split as the translator splits it: t1 = 3 - 2 x(i) first.
      do 20 i = 1, n
         xm = 0d0
         g_xm = none
         xp = 0d0
         g_xp = none
         if (i .gt. 1) then
            xm = x(i - 1)
            g_xm = g_x(i - 1)
         endif
         if (i .lt. n) then
            xp = x(i + 1)
            g_xp = g_x(i + 1)
         endif
         t1 = 3d0 - 2d0 * x(i)
         if (mod(i, 2) .eq. 0) then
            call tsl_dspg1(g_t1, mtwo, g_x(i))
C           The destination may also be a source: g_t1 stays as it is.
            call tsl_dspg2(g_t1, half, g_t1, half, g_t1)
            call tsl_dspg4(g_f(i), x(i), g_t1, t1, g_x(i), mone, g_xm,
     *                     mtwo, g_xp)
         else
            call tslv_dspg1(g_t1, mtwo, g_x(i))
            call tslv_dspg4(g_f(i), x(i), g_t1, t1, g_x(i), mone, g_xm,
     *                      mtwo, g_xp)
         endif
         f(i) = t1 * x(i) - xm - 2d0 * xp + 1d0
 20   continue

      do 40 i = 1, n
         do 30 j = 1, n
            jac(i, j) = 0d0
 30      continue
         jac(i, i) = 3d0 - 4d0 * x(i)
         if (i .gt. 1) jac(i, i - 1) = -1d0
         if (i .lt. n) jac(i, i + 1) = -2d0
 40   continue

      bad = .false.
      do 60 i = 1, n
         call tsl_ddense(g_f(i), row, n)
         do 50 j = 1, n
            if (abs(row(j) - jac(i, j)) .gt. 1d-14) then
               print *, 'row', i, ' column', j, ':', row(j),
     *                  ' expected', jac(i, j)
               bad = .true.
            endif
 50      continue
         want = 3
         if (i .eq. 1 .or. i .eq. n) want = 2
         call tsl_dgetv(g_f(i), 3, nnz, idx, val)
         if (nnz .ne. want) then
            print *, 'row', i, ' has', nnz, ' entries, expected', want
            bad = .true.
         else if (idx(1) .ne. max(i - 1, 1)) then
            print *, 'row', i, ' starts at column', idx(1)
            bad = .true.
         endif
 60   continue

C     Copy and zero.
      call tsl_dspcp(g_cp, g_f(n / 2))
      call tsl_ddense(g_cp, row, n)
      do 70 j = 1, n
         if (row(j) .ne. jac(n / 2, j)) bad = .true.
 70   continue
      call tsl_dspzro(g_cp)
      call tsl_nnz(g_cp, nnz)
      if (nnz .ne. 0) bad = .true.

      call tsl_errors(nerr)
      if (nerr .ne. 0) then
         print *, nerr, ' unexpected reports'
         bad = .true.
      endif
      call tsl_free_all
      if (bad) stop 1
      print *, 'tridiagonal Jacobian matches'
      end
