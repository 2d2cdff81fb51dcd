C     Times each loop after knapp (flavour "performance") against the
C     loop written by hand and prints the ratio; the aim is at most 1.2.
      program bench
      integer n, reps
      parameter (n = 4096, reps = 4000)
      double precision x(n), y(n), r(n), px(n), py(n)
      double precision t(2), ratio
      integer i, k, which
      character*9 names(4)
      data names /'SIN', 'EXP', 'SQRT', 'POWERBOTH'/
      do i = 1, n
        x(i) = 0.25d0 + dble(i)/dble(n)
        y(i) = 1.5d0 - dble(i)/dble(2*n)
      end do
      write (*, '(A)') 'operation   knapp (s)   by hand (s)   ratio'
      do which = 1, 4
        do k = 1, 2
          call timeit(which, k, n, reps, x, y, r, px, py, t(k))
        end do
        ratio = t(1)/t(2)
        write (*, '(A9, 2F12.4, F10.3)') names(which), t(1), t(2), ratio
      end do
      end
C
      subroutine timeit(which, kind, n, reps, x, y, r, px, py, time)
      integer which, kind, n, reps, k
      double precision x(n), y(n), r(n), px(n), py(n), time
      real start, finish
      call cpu_time(start)
      do k = 1, reps
        if (which .eq. 1 .and. kind .eq. 1) call ksin(n, x, r, px)
        if (which .eq. 1 .and. kind .eq. 2) call hsin(n, x, r, px)
        if (which .eq. 2 .and. kind .eq. 1) call kexp(n, x, r, px)
        if (which .eq. 2 .and. kind .eq. 2) call hexp(n, x, r, px)
        if (which .eq. 3 .and. kind .eq. 1) call ksqrt(n, x, r, px)
        if (which .eq. 3 .and. kind .eq. 2) call hsqrt(n, x, r, px)
        if (which .eq. 4 .and. kind .eq. 1)
     *    call kpow(n, x, y, r, px, py)
        if (which .eq. 4 .and. kind .eq. 2)
     *    call hpow(n, x, y, r, px, py)
      end do
      call cpu_time(finish)
      time = finish - start
      end
