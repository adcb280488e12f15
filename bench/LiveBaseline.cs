using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;
using System.Threading;
using System.Windows.Forms;
using OrvixManaged;

namespace OrvixBench
{
    // The live image's baseline: a bare picture box on a window thread of its own, fed the
    // frames a producer thread reads from a live view of the same camera, as 8-bit indexed
    // bitmaps filled through LockBits. Two bitmaps take turns; a frame that arrives while the
    // window has not shown the one before is dropped, as the control window does.
    public static class LiveBaseline
    {
        static Form form;
        static PictureBox box;
        static Thread ui;
        static Thread producer;
        static volatile bool stop;
        static long shown;
        static int pending;

        // An empty member, for the cost of a crossing alone.
        public static bool Visible()
        {
            return !stop;
        }

        public static long Shown
        {
            get { return Interlocked.Read(ref shown); }
        }

        public static void Start(long cameraPart, int width, int height)
        {
            stop = false;
            var ready = new ManualResetEvent(false);
            ui = new Thread(() =>
            {
                form = new Form { ClientSize = new Size(1000, 700), Text = "Live image baseline" };
                box = new PictureBox { Dock = DockStyle.Fill, SizeMode = PictureBoxSizeMode.Zoom };
                form.Controls.Add(box);
                form.Shown += (sender, args) => ready.Set();
                Application.Run(form);
            });
            ui.IsBackground = true;
            ui.Start();
            ready.WaitOne();

            var camera = new ManagedCamera();
            camera.SetCamera(new IntPtr(cameraPart));
            producer = new Thread(() => Produce(camera, width, height));
            producer.IsBackground = true;
            producer.Start();
        }

        public static void Stop()
        {
            stop = true;
            producer.Join();
            form.Invoke((Action)(() => form.Close()));
            ui.Join();
        }

        static void Produce(ManagedCamera camera, int width, int height)
        {
            var buffer = new byte[width * height];
            Bitmap[] bitmaps = { Gray(width, height), Gray(width, height) };
            int next = 0;
            using (CameraView view = camera.OpenView())
            {
                while (!stop)
                {
                    ViewFrame frame = view.Next(100, buffer);
                    if (frame.Size == 0 || frame.Size > buffer.Length)
                    {
                        continue;
                    }
                    if (Show(bitmaps[next], buffer, width, height))
                    {
                        next = 1 - next;
                    }
                }
            }
        }

        // False when the window has not shown the one before: the frame is dropped.
        static bool Show(Bitmap bitmap, byte[] buffer, int width, int height)
        {
            if (Interlocked.CompareExchange(ref pending, 1, 0) != 0)
            {
                return false;
            }
            BitmapData data = bitmap.LockBits(new Rectangle(0, 0, width, height),
                                              ImageLockMode.WriteOnly, PixelFormat.Format8bppIndexed);
            for (int row = 0; row < height; row++)
            {
                Marshal.Copy(buffer, row * width, data.Scan0 + row * data.Stride, width);
            }
            bitmap.UnlockBits(data);
            form.BeginInvoke((Action)(() =>
            {
                box.Image = bitmap;
                Interlocked.Increment(ref shown);
                Volatile.Write(ref pending, 0);
            }));
            return true;
        }

        static Bitmap Gray(int width, int height)
        {
            var bitmap = new Bitmap(width, height, PixelFormat.Format8bppIndexed);
            ColorPalette palette = bitmap.Palette;
            for (int i = 0; i < 256; i++)
            {
                palette.Entries[i] = Color.FromArgb(i, i, i);
            }
            bitmap.Palette = palette;
            return bitmap;
        }
    }
}
