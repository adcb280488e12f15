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
        private const int LsbFirst = 0;

        // The Xlib and MIT-SHM structures used here, as <X11/Xlib.h> and <X11/extensions/XShm.h>
        // declare them: int is int; unsigned long, long, XID and pointers are pointer-sized.
        [StructLayout(LayoutKind.Sequential)]
        private struct XImage
        {
            public int width, height, xoffset, format;
            public IntPtr data;
            public int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
            public UIntPtr red_mask, green_mask, blue_mask;
            public IntPtr obdata;
            public ImageFunctions f;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct ImageFunctions
        {
            public IntPtr create_image, destroy_image, get_pixel, put_pixel, sub_image, add_pixel;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct XShmSegmentInfo
        {
            public UIntPtr shmseg;
            public int shmid;
            public IntPtr shmaddr;
            public int readOnly;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct XWindowAttributes
        {
            public int x, y, width, height, border_width, depth;
            public IntPtr visual;
            public UIntPtr root;
            public int @class, bit_gravity, win_gravity, backing_store;
            public UIntPtr backing_planes, backing_pixel;
            public int save_under;
            public UIntPtr colormap;
            public int map_installed, map_state;
            public IntPtr all_event_masks, your_event_mask, do_not_propagate_mask;
            public int override_redirect;
            public IntPtr screen;
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct Visual
        {
            public IntPtr ext_data;
            public UIntPtr visualid;
            public int @class;
            public UIntPtr red_mask, green_mask, blue_mask;
            public int bits_per_rgb, map_entries;
        }

        // Where the declared layouts are not the C layouts of a 64-bit Linux process (the only ones
        // checked against the headers), no painter is made and the window paints as the toolkit does.
        private static readonly string layoutRefusal = CheckLayouts();

        internal static string LayoutRefusal
        {
            get { return layoutRefusal; }
        }

        private static string CheckLayouts()
        {
            if (IntPtr.Size != 8 || Environment.OSVersion.Platform != PlatformID.Unix)
            {
                return "written for 64-bit Linux";
            }
            var expected = new[]
            {
                Tuple.Create(typeof(XImage), 136, "data", 16), Tuple.Create(typeof(XImage), 136, "byte_order", 24),
                Tuple.Create(typeof(XImage), 136, "bytes_per_line", 44),
                Tuple.Create(typeof(XImage), 136, "bits_per_pixel", 48), Tuple.Create(typeof(XImage), 136, "obdata", 80),
                Tuple.Create(typeof(XShmSegmentInfo), 32, "shmid", 8),
                Tuple.Create(typeof(XShmSegmentInfo), 32, "shmaddr", 16),
                Tuple.Create(typeof(XShmSegmentInfo), 32, "readOnly", 24),
                Tuple.Create(typeof(XWindowAttributes), 136, "depth", 20),
                Tuple.Create(typeof(XWindowAttributes), 136, "visual", 24),
                Tuple.Create(typeof(XWindowAttributes), 136, "screen", 128),
                Tuple.Create(typeof(Visual), 56, "class", 16), Tuple.Create(typeof(Visual), 56, "red_mask", 24),
                Tuple.Create(typeof(Visual), 56, "blue_mask", 40),
            };
            foreach (var field in expected)
            {
                if (Marshal.SizeOf(field.Item1) != field.Item2 ||
                    Marshal.OffsetOf(field.Item1, field.Item3).ToInt64() != field.Item4)
                {
                    return field.Item1.Name + "." + field.Item3 + " is not where the C headers put it";
                }
            }
            return null;
        }

        private static int Offset(Type type, string field)
        {
            return Marshal.OffsetOf(type, field).ToInt32();
        }

#if ORVIX_TEST_HOOKS
        internal static string Layouts()
        {
            var text = new System.Text.StringBuilder();
            foreach (Type type in new[] { typeof(XImage), typeof(ImageFunctions), typeof(XShmSegmentInfo), typeof(XWindowAttributes),
                                              typeof(Visual) })
            {
                text.Append(type.Name).Append(' ').Append(Marshal.SizeOf(type)).Append('\n');
                foreach (var field in type.GetFields())
                {
                    text.Append(type.Name).Append('.').Append(field.Name).Append(' ')
                        .Append(Marshal.OffsetOf(type, field.Name).ToInt64()).Append('\n');
                }
            }
            return text.ToString();
        }
#endif

        [DllImport(Xext)]
        private static extern bool XShmQueryExtension(IntPtr display);

        [DllImport(Xext)]
        private static extern IntPtr XShmCreateImage(IntPtr display, IntPtr visual, uint depth, int format, IntPtr data,
                                                     IntPtr segment, uint width, uint height);

        [DllImport(Xext)]
        private static extern bool XShmDetach(IntPtr display, IntPtr segment);

        [DllImport(Xext)]
        private static extern bool XShmPutImage(IntPtr display, IntPtr drawable, IntPtr gc, IntPtr image, int sourceX,
                                                int sourceY, int x, int y, uint width, uint height, bool sendEvent);

        [DllImport(Xlib)]
        private static extern int XDestroyImage(IntPtr image);

        [DllImport(Xlib)]
        private static extern int XGetWindowAttributes(IntPtr display, IntPtr window, out XWindowAttributes attributes);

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
                segment = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(XShmSegmentInfo)));
                var info = new XShmSegmentInfo();
                Marshal.StructureToPtr(info, segment, false);
                image = XShmCreateImage(display, visual, (uint)depth, ZPixmap, IntPtr.Zero, segment, (uint)Width,
                                        (uint)Height);
                if (image == IntPtr.Zero)
                {
                    return false;
                }
                // What was asked for read back where the layout says, the image's own segment
                // pointer included: anything else is a layout not understood.
                var made = (XImage)Marshal.PtrToStructure(image, typeof(XImage));
                if (made.width != Width || made.height != Height || made.format != ZPixmap || made.depth != depth ||
                    made.obdata != segment || made.bits_per_pixel != 32 || made.byte_order != LsbFirst ||
                    made.bytes_per_line < Width * 4)
                {
                    return false;
                }
                Stride = made.bytes_per_line;
                int id = shmget(IpcPrivate, new UIntPtr((ulong)Stride * (ulong)Height), IpcCreate | OwnerOnly);
                if (id < 0)
                {
                    return false;
                }
                IntPtr address = shmat(id, IntPtr.Zero, 0);
                uint attached = 0;
                if (address != new IntPtr(-1))
                {
                    memory = address;
                    Marshal.WriteIntPtr(image, Offset(typeof(XImage), "data"), address);
                    attached = X11.AttachSharedSegment(id);
                    // A failed attach leaves no segment id, so nothing for a detach to undo.
                    info.shmseg = new UIntPtr(attached);
                    info.shmid = id;
                    info.shmaddr = address;
                    info.readOnly = 1;
                    Marshal.StructureToPtr(info, segment, false);
                }
                // Gone once both sides let go of it, whatever ends this process.
                shmctl(id, IpcRemove, IntPtr.Zero);
                if (attached == 0)
                {
                    return false;
                }
                WindowThread.Require("a shared image's bitmap");
                Bitmap = new Bitmap(Width, Height, Stride, PixelFormat.Format32bppRgb, memory);
                return true;
            }

            public void Dispose()
            {
                if (Bitmap != null)
                {
                    WindowThread.Require("a shared image's bitmap");
                    Bitmap.Dispose();
                    Bitmap = null;
                }
                if (segment != IntPtr.Zero &&
                    ((XShmSegmentInfo)Marshal.PtrToStructure(segment, typeof(XShmSegmentInfo))).shmseg != UIntPtr.Zero)
                {
                    XShmDetach(display, segment);
                    // The server lets go before the memory does.
                    X11.XSync(display, false);
                }
                if (image != IntPtr.Zero)
                {
                    // A shared image's own destroy leaves its pixels alone.
                    Marshal.WriteIntPtr(image, Offset(typeof(XImage), "data"), IntPtr.Zero);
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
            if (!X11.Available || window == IntPtr.Zero || layoutRefusal != null)
            {
                return null;
            }
            lock (X11.Lock)
            {
                // The window is this thread's, so once known to exist it stays while it is asked.
                XWindowAttributes attributes;
                if (!XShmQueryExtension(X11.Display) || !X11.WindowExists(window) ||
                    XGetWindowAttributes(X11.Display, window, out attributes) == 0)
                {
                    return null;
                }
                int depth = attributes.depth;
                IntPtr visual = attributes.visual;
                if (visual == IntPtr.Zero || depth != 24)
                {
                    return null;
                }
                var format = (Visual)Marshal.PtrToStructure(visual, typeof(Visual));
                if (format.@class != TrueColor || format.red_mask.ToUInt64() != 0xff0000 ||
                    format.green_mask.ToUInt64() != 0xff00 || format.blue_mask.ToUInt64() != 0xff)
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
