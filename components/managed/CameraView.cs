using System;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>What a live view's frame was: its size and format as the camera sent it.</summary>
    public struct ViewFrame
    {
        // 0 when no frame came; larger than the buffer when the frame did not fit and was not
        // copied.
        public long Size;
        public int Width;
        public int Height;
        public string PixelFormat;
        public long FrameId;
        public bool Complete;
        // Frames the view passed over so far, because newer ones came first.
        public long Skipped;
    }

    /// <summary>
    /// A live view of a bound camera (the camera library's LiveView): it keeps the camera
    /// streaming while it is open, beside the host's own acquisition, which it never starts or
    /// stops, and reads the newest frame without taking it from the host.
    /// </summary>
    public sealed class CameraView : IDisposable
    {
        private readonly ManagedCameraBase camera;
        // The entry's handle; 0 once closed.
        private long view;

        internal CameraView(ManagedCameraBase camera, ulong view)
        {
            this.camera = camera;
            this.view = (long)view;
        }

        ~CameraView()
        {
            CameraEntry.CloseView((ulong)view);
        }

        public ManagedCameraBase Camera
        {
            get { return camera; }
        }

        // Waits at most `milliseconds` for a frame newer than the last this view returned and
        // copies it into the buffer when it fits. A destroyed camera throws CameraGoneException.
        public ViewFrame Next(int milliseconds, byte[] buffer)
        {
            var handle = (ulong)Volatile.Read(ref view);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraView");
            }
            CameraEntry.FrameInfo info = CameraEntry.ViewNext(handle, milliseconds, buffer);
            GC.KeepAlive(this);
            return new ViewFrame
            {
                Size = info.Size,
                Width = (int)info.Width,
                Height = (int)info.Height,
                PixelFormat = CameraEntry.Utf8(info.PixelFormat),
                FrameId = (long)info.FrameId,
                Complete = info.Complete != 0,
                Skipped = (long)info.Skipped,
            };
        }

        public void Dispose()
        {
            CameraEntry.CloseView((ulong)Interlocked.Exchange(ref view, 0));
            GC.SuppressFinalize(this);
        }
    }
}
