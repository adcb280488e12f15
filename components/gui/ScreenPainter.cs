using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Paints a control's whole client area from pixels in memory the X server shares (MIT-SHM):
    /// the picture goes to the screen in one small request, with nothing streamed through the
    /// connection and no back buffer copied after it, so a frame is never shown half new. Two
    /// images take turns: one may still be read by the server while the other is composed.
    /// Window thread only; made when the control's handle is, and disposed before it goes.
    /// </summary>
    internal sealed class ScreenPainter : IDisposable
    {
        private const string Xlib = "libX11.so.6";
        private const string Xext = "libXext.so.6";
        private const string Libc = "libc.so.6";
        private const int ZPixmap = 2;
        private const int TrueColor = 4;
        private const int IpcPrivate = 0;
        private const int IpcCreate = 0x200;
        private const int IpcRemove = 0;
        private const int OwnerOnly = 0x180;  // 0600
        private const int AttributesSize = 136;

        [DllImport(Xext)]
        private static extern bool XShmQueryExtension(IntPtr display);

        [DllImport(Xext)]
        private static extern IntPtr XShmCreateImage(IntPtr display, IntPtr visual, uint depth, int format, IntPtr data,
                                                     IntPtr segment, uint width, uint height);

        [DllImport(Xext)]
        private static extern bool XShmAttach(IntPtr display, IntPtr segment);

        [DllImport(Xext)]
        private static extern bool XShmDetach(IntPtr display, IntPtr segment);

        [DllImport(Xext)]
        private static extern bool XShmPutImage(IntPtr display, IntPtr drawable, IntPtr gc, IntPtr image, int sourceX,
                                                int sourceY, int x, int y, uint width, uint height, bool sendEvent);

        [DllImport(Xlib)]
        private static extern int XDestroyImage(IntPtr image);

        [DllImport(Xlib)]
        private static extern IntPtr XCreateGC(IntPtr display, IntPtr drawable, UIntPtr mask, IntPtr values);

        [DllImport(Xlib)]
        private static extern int XFreeGC(IntPtr display, IntPtr gc);

        [DllImport(Xlib)]
        private static extern int XFlush(IntPtr display);

        [DllImport(Xlib)]
        private static extern ulong XNextRequest(IntPtr display);

        [DllImport(Xlib)]
        private static extern ulong XLastKnownRequestProcessed(IntPtr display);

        [DllImport(Libc, SetLastError = true)]
        private static extern int shmget(int key, UIntPtr size, int flags);

        [DllImport(Libc, SetLastError = true)]
        private static extern IntPtr shmat(int id, IntPtr address, int flags);

        [DllImport(Libc)]
        private static extern int shmdt(IntPtr address);

        [DllImport(Libc)]
        private static extern IntPtr memcpy(IntPtr target, IntPtr source, UIntPtr bytes);

        [DllImport(Libc)]
        private static extern int shmctl(int id, int command, IntPtr buffer);

        /// <summary>One shared image: the segment, the server's view of it, and a bitmap over it.</summary>
        internal sealed class Image : IDisposable
        {
            private readonly IntPtr display;
            private IntPtr image, segment, memory;
            // The request that last put this image; the server may read it until then.
            private ulong putRequest;

            private Image(IntPtr display, int width, int height)
            {
                this.display = display;
                Width = width;
                Height = height;
            }

            public int Width { get; private set; }
            public int Height { get; private set; }
            public int Stride { get; private set; }
            public IntPtr Pixels
            {
                get { return memory; }
            }

            // Wraps the pixels, for what the toolkit draws over them (text, the histogram).
            public Bitmap Bitmap { get; private set; }

            // Null when the server refuses the segment (another host, another IPC namespace).
            public static Image Create(IntPtr display, IntPtr visual, int depth, int width, int height)
            {
                var made = new Image(display, width, height);
                if (!made.Attach(visual, depth))
                {
                    made.Dispose();
                    return null;
                }
                return made;
            }

            // Waits, when it must, until the server has read the last put of this image.
            public void WaitUntilRead()
            {
                if (putRequest != 0 && XLastKnownRequestProcessed(display) < putRequest)
                {
                    X11.XSync(display, false);
                }
                putRequest = 0;
            }

            public void Put(IntPtr window, IntPtr gc, Rectangle area)
            {
                putRequest = XNextRequest(display);
                XShmPutImage(display, window, gc, image, area.X, area.Y, area.X, area.Y, (uint)area.Width,
                             (uint)area.Height, false);
                XFlush(display);
            }

            private bool Attach(IntPtr visual, int depth)
            {
                segment = Marshal.AllocHGlobal(32);
                for (int i = 0; i < 32; i += 8)
                {
                    Marshal.WriteInt64(segment, i, 0);
                }
                image = XShmCreateImage(display, visual, (uint)depth, ZPixmap, IntPtr.Zero, segment, (uint)Width,
                                        (uint)Height);
                // XImage: bytes_per_line at 44, bits_per_pixel at 48, byte_order at 24.
                if (image == IntPtr.Zero || Marshal.ReadInt32(image, 48) != 32 || Marshal.ReadInt32(image, 24) != 0)
                {
                    return false;
                }
                Stride = Marshal.ReadInt32(image, 44);
                int id = shmget(IpcPrivate, new UIntPtr((ulong)Stride * (ulong)Height), IpcCreate | OwnerOnly);
                if (id < 0)
                {
                    return false;
                }
                IntPtr address = shmat(id, IntPtr.Zero, 0);
                bool mapped = address != new IntPtr(-1);
                bool attached = false;
                if (mapped)
                {
                    memory = address;
                    // XShmSegmentInfo: shmseg, shmid at 8, shmaddr at 16, readOnly at 24.
                    Marshal.WriteInt32(segment, 8, id);
                    Marshal.WriteIntPtr(segment, 16, address);
                    Marshal.WriteInt32(segment, 24, 1);
                    Marshal.WriteIntPtr(image, 16, address);
                    attached = X11.WithoutErrors(() => XShmAttach(display, segment));
                    if (!attached)
                    {
                        // Failed attaches leave nothing for a detach to undo.
                        Marshal.WriteInt64(segment, 0, 0);
                    }
                }
                // Gone once both sides let go of it, whatever ends this process.
                shmctl(id, IpcRemove, IntPtr.Zero);
                if (!attached)
                {
                    return false;
                }
                Bitmap = new Bitmap(Width, Height, Stride, PixelFormat.Format32bppRgb, memory);
                return true;
            }

            public void Dispose()
            {
                if (Bitmap != null)
                {
                    Bitmap.Dispose();
                    Bitmap = null;
                }
                if (segment != IntPtr.Zero && Marshal.ReadInt64(segment, 0) != 0)
                {
                    XShmDetach(display, segment);
                    // The server lets go before the memory does.
                    X11.XSync(display, false);
                }
                if (image != IntPtr.Zero)
                {
                    // A shared image's own destroy leaves its pixels alone.
                    Marshal.WriteIntPtr(image, 16, IntPtr.Zero);
                    XDestroyImage(image);
                    image = IntPtr.Zero;
                }
                if (memory != IntPtr.Zero)
                {
                    shmdt(memory);
                    memory = IntPtr.Zero;
                }
                if (segment != IntPtr.Zero)
                {
                    Marshal.FreeHGlobal(segment);
                    segment = IntPtr.Zero;
                }
            }
        }

        public static void Copy(IntPtr target, IntPtr source, int bytes)
        {
            memcpy(target, source, new UIntPtr((uint)bytes));
        }

        private readonly IntPtr display;
        private readonly IntPtr window;
        private readonly IntPtr visual;
        private readonly int depth;
        private readonly Image[] images = new Image[2];
        private IntPtr gc;
        private int next;
        private bool failed;

        private ScreenPainter(IntPtr window, IntPtr visual, int depth)
        {
            display = X11.Display;
            this.window = window;
            this.visual = visual;
            this.depth = depth;
        }

        // A painter for the control's X window, or null where the server has no shared memory,
        // the window's pixels are not 32-bit BGRX, or the server cannot reach the segments.
        public static ScreenPainter Create(IntPtr window)
        {
            if (!X11.Available || window == IntPtr.Zero)
            {
                return null;
            }
            lock (X11.Lock)
            {
                var attributes = new byte[AttributesSize];
                if (!XShmQueryExtension(X11.Display) ||
                    !X11.WithoutErrors(() => X11.XGetWindowAttributes(X11.Display, window, attributes)))
                {
                    return null;
                }
                // XWindowAttributes: depth at 20, the visual at 24.
                int depth = BitConverter.ToInt32(attributes, 20);
                var visual = new IntPtr(BitConverter.ToInt64(attributes, 24));
                // Visual: class at 16, then the red, green and blue masks.
                if (visual == IntPtr.Zero || depth != 24 || Marshal.ReadInt32(visual, 16) != TrueColor ||
                    Marshal.ReadInt64(visual, 24) != 0xff0000 || Marshal.ReadInt64(visual, 32) != 0xff00 ||
                    Marshal.ReadInt64(visual, 40) != 0xff)
                {
                    return null;
                }
                var painter = new ScreenPainter(window, visual, depth);
                painter.gc = XCreateGC(X11.Display, window, UIntPtr.Zero, IntPtr.Zero);
                // One image made now, so that a server that cannot share memory is known at once.
                if (painter.gc == IntPtr.Zero || painter.Begin(1, 1) == null)
                {
                    painter.Dispose();
                    return null;
                }
                return painter;
            }
        }

        // The image to compose the next paint in, width x height, once the server has read it;
        // null when no image can be made (then the painter stays unusable).
        public Image Begin(int width, int height)
        {
            if (failed)
            {
                return null;
            }
            lock (X11.Lock)
            {
                Image image = images[next];
                if (image != null && (image.Width != width || image.Height != height))
                {
                    image.Dispose();
                    image = images[next] = null;
                }
                if (image == null)
                {
                    image = images[next] = Image.Create(display, visual, depth, width, height);
                    if (image == null)
                    {
                        failed = true;
                        return null;
                    }
                }
                image.WaitUntilRead();
                return image;
            }
        }

        // Sends the composed area to the window; the other image is composed next.
        public void Put(Image image, Rectangle area)
        {
            lock (X11.Lock)
            {
                image.Put(window, gc, area);
            }
            next = (next + 1) % images.Length;
        }

        public void Dispose()
        {
            if (!X11.Available)
            {
                return;
            }
            lock (X11.Lock)
            {
                for (int i = 0; i < images.Length; i++)
                {
                    if (images[i] != null)
                    {
                        images[i].Dispose();
                        images[i] = null;
                    }
                }
                if (gc != IntPtr.Zero)
                {
                    XFreeGC(display, gc);
                    gc = IntPtr.Zero;
                }
            }
        }
    }
}
