C     The same loops as g_loops.A, written by hand: the speed to match.
      subroutine hsin(n, x, r, px)
      integer n, i
      double precision x(n), r(n), px(n)
      do i = 1, n
        px(i) = cos(x(i))
        r(i) = sin(x(i))
      end do
      end
C
      subroutine hexp(n, x, r, px)
      integer n, i
      double precision x(n), r(n), px(n)
      do i = 1, n
        r(i) = exp(x(i))
        px(i) = r(i)
      end do
      end
C
      subroutine hsqrt(n, x, r, px)
      integer n, i
      double precision x(n), r(n), px(n)
      do i = 1, n
        r(i) = sqrt(x(i))
        px(i) = 0.5d0/r(i)
      end do
      end
C
      subroutine hpow(n, x, y, r, px, py)
      integer n, i
      double precision x(n), y(n), r(n), px(n), py(n)
      do i = 1, n
        r(i) = x(i)**y(i)
        px(i) = y(i)*(r(i)/x(i))
        py(i) = log(x(i))*r(i)
      end do
      end
